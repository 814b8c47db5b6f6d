// BLOB fields of a disk table end to end: values written through streams with the record,
// read back after reopening, grown and shrunk by updates across the small/large boundary, and
// freed with their records, with the table emptied or deleted.
#include "DiskTableTestSupport.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/DiskBlobManager.h"
#include "engine/tables/FieldData.h"

#include <numeric>

namespace {

// Each test gets a table with an integer cislo and a BLOB obrazek, with no indexes or constraints,
// and one cursor left open over buffer.
class DiskTableBlobsTest : public testing::Test {
protected:
    void SetUp() override {
        fields.Add("cislo", aftInteger);
        fields.Add("obrazek", aftBlob);
        db.Open();
        std::vector<uint8_t> scratch = fields.NewRecord();
        TZDBTableCursor creator = db.Cursor(scratch);
        db.Table().CreateTable(creator, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
        Open();
    }
    void TearDown() override {
        // Close only when a cursor is still open. The delete test closes its own cursor before
        // deleting the table.
        if (db.data && !db.Table().Cursors().empty()) Close();
    }
    void Open() {
        buffer = fields.NewRecord();
        // The cursor points into buffer, so anything that reallocates buffer must point
        // cursor.Buffer at the new storage.
        cursor = db.Cursor(buffer);
        db.Table().OpenForCursor(cursor);
    }
    void Close() { db.Table().CloseForCursor(cursor); }
    void Reopen() {
        Close();
        db.Reopen();
        Open();
    }
    static std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
        return bytes;
    }
    int32_t Obrazek() const { return fields.No("obrazek"); }
    // The cursor's buffer gets the value as its modified BLOB value.
    void SetValue(const std::vector<uint8_t>& value) {
        TZDBDiskTableData& table = db.Table();
        // The stream is opened with false here and with true in Value. An empty value writes
        // nothing, but it still goes through TakeBlobStreamValue.
        auto stream = table.OpenBlobStream(cursor, buffer.data(), Obrazek(), false);
        if (!value.empty()) {
            ASSERT_EQ(stream->Write(value.data(), static_cast<int32_t>(value.size())),
                      static_cast<int32_t>(value.size()));
        }
        table.TakeBlobStreamValue(cursor, buffer.data(), Obrazek(), *stream);
    }
    std::vector<uint8_t> Value() {
        TZDBDiskTableData& table = db.Table();
        // A NULL field reads as an empty vector, so a record inserted with {} compares equal to an
        // expected {}.
        if (IsFieldNull(buffer.data(), Obrazek())) return {};
        std::vector<uint8_t> value;
        {
            // The inner scope destroys the stream before FreeBlobValue releases the buffer's
            // value.
            auto stream = table.OpenBlobStream(cursor, buffer.data(), Obrazek(), true);
            value.resize(static_cast<size_t>(stream->GetSize()));
            EXPECT_EQ(stream->Read(value.data(), static_cast<int32_t>(value.size())),
                      static_cast<int32_t>(value.size()));
        }
        // Every read frees the value again, which lets the tests expect CachedItemCount to be 0
        // after a full scan.
        table.FreeBlobValue(cursor, buffer.data(), Obrazek());
        return value;
    }
    bool Insert(int32_t cislo, const std::vector<uint8_t>& value) {
        buffer = fields.NewRecord();
        // Assigning a fresh record may move buffer's storage, so the cursor is pointed at it again
        // before anything is written.
        cursor.Buffer = buffer.data();
        fields.SetInteger(buffer, "cislo", cislo);
        SetValue(value);
        return db.Table().InsertRecord(cursor);
    }
    // Every record's cislo with its value, in physical order.
    std::map<int32_t, std::vector<uint8_t>> All() {
        std::map<int32_t, std::vector<uint8_t>> all;
        // BeforeFirst restarts the scan, and each grmNext that returns grrFound fills buffer with
        // the next record.
        cursor.BeforeFirst = true;
        cursor.AfterLast = false;
        while (db.Table().GetRecord(cursor, grmNext) == grrFound)
            all[fields.Integer(buffer, "cislo")] = Value();
        return all;
    }
    void MoveTo(int32_t cislo) {
        cursor.BeforeFirst = true;
        cursor.AfterLast = false;
        while (db.Table().GetRecord(cursor, grmNext) == grrFound)
            if (fields.Integer(buffer, "cislo") == cislo) return;
        // FAIL returns only from this helper; the caller then works on whichever record the scan
        // left in buffer.
        FAIL() << "no record " << cislo;
    }
    int64_t SmallBytesInUse() {
        // Sums the BLOB page index values for the session; 0 means no small BLOB values remain in
        // use.
        return db.Table().Blobs().BlobPageIndex().ValueSum(db.session->SessionID());
    }

    TDiskTestDatabase db;
    TTestFields fields;
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
};

TEST_F(DiskTableBlobsTest, ValuesLiveWithTheirRecords) {
    std::map<int32_t, std::vector<uint8_t>> expected = {
        {1, Bytes(100, 1)}, {2, Bytes(20000, 2)}, {3, {}}, {4, Bytes(4000, 4)}};
    for (const auto& [cislo, value] : expected)
        ASSERT_TRUE(Insert(cislo, value));
    EXPECT_EQ(db.Table().Blobs().CachedItemCount(), 0u);
    EXPECT_EQ(All(), expected);

    Reopen();
    EXPECT_EQ(All(), expected);

    // Growing past a page, shrinking into a shared page, and growing a small one a little.
    for (auto [cislo, value] : {std::pair{1, Bytes(30000, 9)},
                                {2, Bytes(50, 8)},
                                {4, Bytes(4100, 7)},
                                {3, Bytes(10, 6)}}) {
        MoveTo(cislo);
        SetValue(value);
        ASSERT_TRUE(db.Table().UpdateRecord(cursor));
        expected[cislo] = value;
    }
    EXPECT_EQ(All(), expected);
    Reopen();
    EXPECT_EQ(All(), expected);

    // Deleting the records frees their values: the same values fit in the file again.
    const int32_t pages = db.data->PageManager().GetPageCount();
    // Each pass deletes whichever record comes first, until the record manager counts none.
    while (db.Table().RecordManager().RecordCount > 0) {
        cursor.BeforeFirst = true;
        ASSERT_EQ(db.Table().GetRecord(cursor, grmNext), grrFound);
        ASSERT_TRUE(db.Table().DeleteRecord(cursor));
    }
    EXPECT_EQ(SmallBytesInUse(), 0);
    for (const auto& [cislo, value] : expected)
        ASSERT_TRUE(Insert(cislo, value));
    EXPECT_LE(db.data->PageManager().GetPageCount(), pages);
    EXPECT_EQ(All(), expected);
    EXPECT_EQ(db.Table().Blobs().CachedItemCount(), 0u);
}

TEST_F(DiskTableBlobsTest, EmptyingAndDeletingFreeEveryValue) {
    // Values of 700 to 14000 bytes, so the table holds both small and large BLOBs before
    // EmptyTable.
    for (int32_t n = 1; n <= 20; ++n)
        ASSERT_TRUE(Insert(n, Bytes(static_cast<size_t>(n) * 700, static_cast<uint8_t>(n))));
    const int32_t pages = db.data->PageManager().GetPageCount();
    db.Table().EmptyTable(cursor);
    EXPECT_EQ(SmallBytesInUse(), 0);
    EXPECT_TRUE(All().empty());
    for (int32_t n = 1; n <= 20; ++n)
        ASSERT_TRUE(Insert(n, Bytes(static_cast<size_t>(n) * 700, static_cast<uint8_t>(n))));
    EXPECT_LE(db.data->PageManager().GetPageCount(), pages);
    // The test's cursor is closed here, so TearDown finds no open cursor and skips Close.
    Close();

    std::vector<uint8_t> scratch = fields.NewRecord();
    TZDBTableCursor deleter = db.Cursor(scratch);
    // The table is deleted through a separate scratch cursor; the check after Reopen shows the
    // deletion persisted.
    db.Table().DeleteTable(deleter);
    EXPECT_FALSE(db.data->TableExists("kvitems"));
    db.Reopen();
    EXPECT_FALSE(db.data->TableExists("kvitems"));
}

} // namespace
