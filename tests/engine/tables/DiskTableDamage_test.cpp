// Disk tables in damaged files: every damage to a table's state, metadata or record pages gives
// a clean engine error, record pages of files older than the owner field are taken as they
// are, and a repair open lists the record pages anew.
#include "DiskTableTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/storage/InternalFileHeader.h"

#include <functional>

namespace {

// Run with the file mapped (its pages shown in place, or copied from the mapping into the cache
// when read ahead there) and read the ordinary way.
class DiskTableDamageTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 400);
        db.readInPlace = GetParam();
        db.Open();
        ASSERT_EQ(db.data->PageManager().ReadsInPlace(), GetParam());
        std::vector<uint8_t> scratch = fields.NewRecord();
        TZDBTableCursor creator = db.Cursor(scratch);
        db.Table().CreateTable(creator, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
        Open();
        for (int32_t n = 1; n <= 25; ++n) {
            std::vector<uint8_t> record = fields.NewRecord();
            fields.SetInteger(record, "cislo", n);
            std::memcpy(buffer.data(), record.data(), record.size());
            ASSERT_TRUE(db.Table().InsertRecord(cursor));
        }
        TZDBDiskTableData& table = db.Table();
        stateStart = table.Files().StateStart();
        firstRecordPage = table.DiskRecords().PageIndex().FirstPage(db.session->SessionID());
        Close();
    }
    void Open() {
        buffer = fields.NewRecord();
        cursor = db.Cursor(buffer);
        db.Table().OpenForCursor(cursor);
    }
    void Close() { db.Table().CloseForCursor(cursor); }
    // Writes bytes at a page's data offset (after its 40-byte header) or header offset while
    // the database is closed, then opens it again.
    void Damage(int32_t pageNo, int64_t offset, const std::vector<uint8_t>& bytes) {
        const int64_t at = db.PageOffset(pageNo) + offset;
        db.Close();
        db.WriteBytes(at, bytes);
        db.Open();
    }
    static std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    static std::vector<uint8_t> LE32(int32_t value) {
        std::vector<uint8_t> bytes(4);
        zdb::StoreLE(bytes.data(), value);
        return bytes;
    }
    int32_t CountRecords() {
        int32_t count = 0;
        cursor.BeforeFirst = true;
        while (db.Table().GetRecord(cursor, grmNext) == grrFound)
            ++count;
        return count;
    }

    TDiskTestDatabase db;
    TTestFields fields;
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
    int32_t stateStart = -1;
    int32_t firstRecordPage = -1;
};

constexpr int64_t DataArea = 40;
constexpr int64_t StoredSizeAt = DataArea + 1; // in the internal file header
constexpr int64_t StateContentAt = DataArea + TZDBInternalFileHeader::Size;
// The state of two fields: a count, two autoincrement values, the change counter, the count.
constexpr int64_t StateRecordCountAt = StateContentAt + 4 + 2 * 8 + 4;

TEST_P(DiskTableDamageTest, DamagedStateFile) {
    const std::string header = "Invalid table header data";
    struct TCase {
        const char* What;
        int64_t Offset;
        std::vector<uint8_t> Bytes;
        std::string Message;
        int32_t Code;
    } cases[] = {
        {"state shorter than its fields need", StoredSizeAt, Join(LE32(12), LE32(12)), header,
         20164},
        {"autoincrement count of another field list", StateContentAt, LE32(3), header, 20164},
        {"negative record count", StateRecordCountAt, LE32(-1), header, 20164},
        {"sizes of the internal file that disagree", StoredSizeAt, LE32(12),
         "Invalid internal file header. StartPageNo=" + std::to_string(stateStart), 30455},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<uint8_t> original(c.Bytes.size());
        {
            std::ifstream file(db.path, std::ios::binary);
            file.seekg(db.PageOffset(stateStart) + c.Offset);
            file.read(reinterpret_cast<char*>(original.data()),
                      static_cast<std::streamsize>(original.size()));
        }
        Damage(stateStart, c.Offset, c.Bytes);
        buffer = fields.NewRecord();
        cursor = db.Cursor(buffer);
        EXPECT_ZDB_ERROR(db.Table().OpenForCursor(cursor), c.Message, c.Code);
        EXPECT_FALSE(db.Table().HasManagers());
        Damage(stateStart, c.Offset, original);
        Open();
        EXPECT_EQ(CountRecords(), 25);
        Close();
    }
}

TEST_P(DiskTableDamageTest, MetaDataNamingImpossiblePages) {
    Open();
    const int32_t session = db.session->SessionID();
    std::vector<uint8_t> metadata = db.Table().Files().ReadMetaData(session);
    Close();
    for (int32_t root : {0, -7, 1 << 30}) {
        SCOPED_TRACE(root);
        std::vector<uint8_t> changed = metadata;
        zdb::StoreLE(changed.data() + changed.size() - 8, root);
        Open();
        db.Table().Files().WriteMetaData(session, changed);
        db.data->Commit(session, false);
        Close();
        EXPECT_ZDB_ERROR(Open(), "Invalid table header data", 20164);
        // Put back through a table opened on the intact copy.
        db.Table().Files().Open(db.data->FindTable("kvitems"));
        db.Table().Files().WriteMetaData(session, metadata);
        db.data->Commit(session, false);
        db.Table().Files().Close();
    }
    Open();
    EXPECT_EQ(CountRecords(), 25);
    Close();
}

TEST_P(DiskTableDamageTest, RecordPageOfAnotherOwnerOrType) {
    constexpr int64_t TypeAt = 8, OwnerAt = 22;
    Damage(firstRecordPage, OwnerAt, LE32(424242));
    Open();
    cursor.BeforeFirst = true;
    EXPECT_ZDB_ERROR(db.Table().GetRecord(cursor, grmNext),
                     "Record not found. PageNo=" + std::to_string(firstRecordPage) +
                         ", PageRecordCount=9",
                     20143);
    Close();

    // Files older than 2.99 have no owners in record page headers: the page is taken.
    constexpr int64_t VersionAt = 18;
    db.Close();
    std::vector<uint8_t> version(8);
    zdb::StoreLE(version.data(), 2.5);
    db.WriteBytes(VersionAt, version);
    db.Open();
    Open();
    EXPECT_EQ(CountRecords(), 25);
    Close();

    Damage(firstRecordPage, TypeAt, {ptTableBlob, 0});
    Open();
    cursor.BeforeFirst = true;
    EXPECT_THROW(db.Table().GetRecord(cursor, grmNext), EZDBException);
    Close();
}

TEST_P(DiskTableDamageTest, RepairOpenListsTheRecordPagesAnew) {
    // The stored count disagrees with the record page index.
    Damage(stateStart, StateRecordCountAt, LE32(99));
    db.data->SetRepairMode(true);
    Open();
    EXPECT_EQ(db.Table().RecordManager().RecordCount, 25);
    db.Table().DiskRecords().CheckPageIndex(db.session->SessionID());
    EXPECT_EQ(CountRecords(), 25);
    Close();
    db.data->SetRepairMode(false);
    db.Reopen();
    Open();
    EXPECT_EQ(db.Table().RecordManager().RecordCount, 25);
    db.Table().DiskRecords().CheckPageIndex(db.session->SessionID());
    Close();
}

TEST_P(DiskTableDamageTest, CountCheckNamesBothCounts) {
    Damage(stateStart, StateRecordCountAt, LE32(99));
    Open();
    EXPECT_ZDB_ERROR(db.Table().DiskRecords().CheckPageIndex(db.session->SessionID()),
                     "Invalid table RecordPageIndex or MostUpdated. "
                     "RecordPageIndex.RecordCount=25, MostUpdated.RecordCount=99",
                     20292);
    Close();
}

INSTANTIATE_TEST_SUITE_P(Reads, DiskTableDamageTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "InPlace" : "FromFile");
                         });

} // namespace
