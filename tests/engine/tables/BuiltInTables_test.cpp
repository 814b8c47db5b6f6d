// Tables of the built-in MEMORY and TEMP databases through the table data and a cursor:
// records, indexes, RecNo, BLOB values, emptying and deleting; a memory table's failed insert;
// a temporary table whose records and index pages spill to files, and those files' end.
#include "TableDataTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/storage/MemoryDatabaseData.h"
#include "engine/storage/TemporaryDatabaseData.h"
#include "engine/storage/TemporaryPageManager.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/MemoryRecordManager.h"
#include "engine/tables/MemoryTableData.h"
#include "engine/tables/TemporaryRecordManager.h"
#include "engine/tables/TemporaryTableData.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// A built-in database, one session, and a table "t" of (cislo INTEGER, jmeno STRING(40),
// obrazek BLOB) with an index on cislo.
template <class TDatabase, class TTable, TZDBTableDataFactory (*Factory)()>
class BuiltInTable : public testing::Test {
protected:
    // The definitions are only collected here; no table exists until Create hands them to
    // CreateTable, so a test can still use them in other ways before that, as
    // DefinitionsThatCannotMakeATable does.
    BuiltInTable() {
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 40);
        fields.Add("obrazek", aftBlob).BlobBlockSize = 4096;
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = "idxCislo";
        index.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
    }
    // The table is closed here only while Create's cursor is still open; tests that delete the
    // table clear `open` first, because Table() would then dereference the null that FindTableData
    // returns.
    ~BuiltInTable() override {
        if (open) Table().CloseForCursor(cursor);
    }

    // The creating cursor gets its own scratch record. GetTableData must run first so that
    // Table(), which dereferences FindTableData's result, has an entry to cast.
    void Create() {
        std::vector<uint8_t> scratch = fields.NewRecord();
        TZDBTableCursor creator = Cursor(scratch);
        database.GetTableData("t");
        Table().CreateTable(creator, fields.defs, indexes, constraints);
        buffer = fields.NewRecord();
        cursor = Cursor(buffer);
        Table().OpenForCursor(cursor);
        open = true;
    }
    // Buffer is a raw pointer into `record`, so the vector must outlive the cursor and must never
    // be resized. NoTemporaryFiles is copied when the cursor is made, so changing it later does
    // not reach cursors already built.
    TZDBTableCursor Cursor(std::vector<uint8_t>& record) {
        TZDBTableCursor c;
        c.Session = &session;
        c.Buffer = record.data();
        c.NoTemporaryFiles = noTemporaryFiles;
        return c;
    }
    // The static_cast assumes table "t" exists and is of type TTable; after DeleteTable this
    // dereferences null.
    TTable& Table() { return static_cast<TTable&>(*database.FindTableData("t")); }
    int32_t Index() { return Table().IndexManager().Indexes().FindIndex("idxCislo")->ObjectID; }
    // A fresh record is copied over the whole buffer, so nothing left from the previous record,
    // such as a BLOB reference, goes into the insert. The fixture cursor then stays on the new
    // record, so RecordID and the RecNo calls describe it.
    bool Post(int32_t cislo) {
        std::vector<uint8_t> record = fields.NewRecord();
        fields.SetInteger(record, "cislo", cislo);
        fields.SetText(record, "jmeno", "item " + std::to_string(cislo));
        std::copy(record.begin(), record.end(), buffer.begin());
        return Table().InsertRecord(cursor);
    }
    // A separate cursor and record are used so that the fixture cursor's position and buffer are
    // unchanged. An indexID of -1 walks physical order, which the tests show is insertion order;
    // any other ID walks that index's order.
    std::vector<int32_t> Walk(int32_t indexID) {
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor walker = Cursor(record);
        walker.IndexID = indexID;
        Table().OpenForCursor(walker);
        std::vector<int32_t> values;
        while (Table().GetRecord(walker, grmNext) == grrFound)
            values.push_back(fields.Integer(record, "cislo"));
        Table().CloseForCursor(walker);
        return values;
    }
    // A BLOB value of `size` bytes (uncompressed, so its stored form is the bytes themselves).
    static TZDBBlobValue Value(int32_t size, uint8_t fill) {
        // BlockCount is 1 for any non-empty value, even one larger than the field's 4096-byte
        // BlobBlockSize (Value(5000, 'b') is one block). An empty value has 0 blocks and no Data.
        TZDBBlobValue value;
        value.BlockCount = size == 0 ? 0 : 1;
        value.UncompressedSize = size;
        if (size > 0) {
            value.Data = std::make_shared<TZDBMemoryBuffer>(size);
            std::fill(value.Data->Data(), value.Data->Data() + size, fill);
        }
        return value;
    }
    int32_t BlobField() const { return fields.No("obrazek"); }

    TTestFields fields;
    TZDBIndexDefs indexes;
    TZDBConstraintDefs constraints;
    TTestSession session{1};
    // Read by Cursor, so it must be set before Create to affect the fixture cursor.
    bool noTemporaryFiles = false;
    TDatabase database{Factory()};
    // The record the fixture cursor reads into and posts from; its size is fixed by NewRecord.
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
    bool open = false;
};

using MemoryTable =
    BuiltInTable<TZDBMemoryDatabaseData, TZDBMemoryTableData, ZDBMemoryTableDataFactory>;

// The engine's temporary memory lowered for one test, and the test's own temporary folder.
class TLowMemory {
public:
    // TMPDIR is pointed at the test's own folder, so every file the engine makes there can be
    // counted by Files(). The previous value is kept so that it can be restored.
    explicit TLowMemory(int64_t bytes) {
        if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
        ::setenv("TMPDIR", folder.Path().c_str(), 1);
        TZDBMemoryManager::Instance().SetTemporaryMemory(bytes);
    }
    // An empty saved value is treated as "TMPDIR was not set" and is unset rather than set to
    // empty.
    ~TLowMemory() {
        TZDBMemoryManager::Instance().SetTemporaryMemory(0);
        if (oldTmp_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    // Counts every entry in the folder, whatever its name.
    size_t Files() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                                 std::filesystem::directory_iterator()));
    }
    TTestTempDir folder;

private:
    std::string oldTmp_;
};

// The engine's memory limit for one test.
class TMemoryLimit {
public:
    // The tests pass the currently allocated size, so from then on nothing more can be allocated
    // until the destructor sets the limit back to 0.
    explicit TMemoryLimit(int64_t limit) { TZDBMemoryManager::Instance().SetMemoryLimit(limit); }
    ~TMemoryLimit() { TZDBMemoryManager::Instance().SetMemoryLimit(0); }
};

} // namespace

TEST_F(MemoryTable, RecordsIndexesRecNoEmptyingAndDeleting) {
    Create();
    for (int32_t cislo : {50, 10, 40, 20, 30})
        ASSERT_TRUE(Post(cislo));
    // The inserts arrive out of order, so the physical walk and the index walk can only agree with
    // these lists if physical order keeps insertion order and the index sorts.
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{50, 10, 40, 20, 30}));
    EXPECT_EQ(Walk(Index()), (std::vector<int32_t>{10, 20, 30, 40, 50}));

    // Deleting the record in slot 2 (40): the next insert takes slot 5; RecNo counts.
    cursor.IndexID = -1;
    // Physical RecNo is 1-based: RecNo 3 is slot 2, which holds 40.
    Table().SetPhysicalRecNo(cursor, 3);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 40);
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 20) << "the cursor moves to the next record";
    // The deleted slot 2 is not reused, so 60 goes to slot 5. Its RecNo is 5 because the live
    // slots are 0, 1, 3, 4 and 5. HighestPosition counts all 6 slots used.
    ASSERT_TRUE(Post(60));
    EXPECT_EQ(cursor.RecordID.PageNo, 5);
    EXPECT_EQ(Table().GetPhysicalRecNo(cursor), 5);
    EXPECT_EQ(Table().HighestPosition(1), 6);
    EXPECT_EQ(Walk(Index()), (std::vector<int32_t>{10, 20, 30, 50, 60}));

    // An update moves the record in the index.
    fields.SetInteger(buffer, "cislo", 5);
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    EXPECT_EQ(Walk(Index()), (std::vector<int32_t>{5, 10, 20, 30, 50}));
    cursor.IndexID = Index();
    // With an index set, RecNo follows index order: RecNo 2 is the second key, 10.
    Table().SetRecNo(cursor, 2);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 10);

    Table().EmptyTable(cursor);
    EXPECT_EQ(Table().RecordManager().RecordCount, 0);
    EXPECT_TRUE(Walk(Index()).empty());
    ASSERT_TRUE(Post(7));
    // After emptying, slot numbering starts again from 0.
    EXPECT_EQ(cursor.RecordID.PageNo, 0);

    Table().CloseForCursor(cursor);
    open = false;
    TZDBTableCursor deleter = Cursor(buffer);
    // The upper-case name also matches "t", so the lookup ignores case.
    EXPECT_TRUE(database.TableExists("T"));
    Table().DeleteTable(deleter);
    EXPECT_FALSE(database.TableExists("t"));
    EXPECT_EQ(database.FindTableData("t"), nullptr);
}

TEST_F(MemoryTable, DefinitionsThatCannotMakeATable) {
    std::vector<uint8_t> scratch = fields.NewRecord();
    TZDBTableCursor creator = Cursor(scratch);
    TTestFields none;
    // GetTableData makes the entry that the failed CreateTable must then take away.
    database.GetTableData("empty");
    EXPECT_ZDB_ERROR(static_cast<TZDBMemoryTableData&>(*database.FindTableData("empty"))
                         .CreateTable(creator, none.defs, indexes, constraints),
                     "Error creating table - no fields were specified", 10025);
    EXPECT_FALSE(database.TableExists("empty")) << "a table that failed is not there";
}

TEST_F(MemoryTable, BlobValuesAreBlocksOfTheirRecordAndNoneIsLeaked) {
    Create();
    const int32_t blob = BlobField();
    // A value set in the buffer and posted with it.
    std::vector<uint8_t> record = fields.NewRecord();
    fields.SetInteger(record, "cislo", 2);
    std::copy(record.begin(), record.end(), buffer.begin());
    // The value is attached to the buffer before the insert, so it is posted with the record and
    // counted once.
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(5000, 'b'));
    ASSERT_TRUE(Table().InsertRecord(cursor));
    EXPECT_EQ(Table().BlobValueCount(), 1u);
    TZDBBlobValue read = Table().GetBlobBlock(cursor, buffer.data(), blob);
    ASSERT_EQ(read.UncompressedSize, 5000);
    EXPECT_EQ(read.Bytes()[4999], 'b');

    // Replaced by an update; an empty value makes the field null and frees the block.
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(10, 'c'));
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    EXPECT_EQ(Table().BlobValueCount(), 1u);
    EXPECT_EQ(Table().GetBlobBlock(cursor, buffer.data(), blob).UncompressedSize, 10);
    // An empty value nulls the field, and the update releases the 10-byte block it replaces.
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(0, 0));
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    EXPECT_TRUE(IsFieldNull(buffer.data(), blob));
    EXPECT_EQ(Table().BlobValueCount(), 0u);

    // A new value abandoned by a cancelled edit, and a deleted record's value.
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(100, 'd'));
    ASSERT_TRUE(Table().UpdateRecord(cursor));
    // 'e' is set in the buffer but never posted. FreeRecordBlobs drops only that unposted value,
    // and the stored record, re-read below, still holds 'd'.
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(100, 'e'));
    Table().FreeRecordBlobs(cursor, buffer.data());
    EXPECT_EQ(Table().BlobValueCount(), 1u);
    ASSERT_TRUE(Table().RecordManager().ReadRecord(1, cursor.RecordID, buffer.data()));
    EXPECT_EQ(Table().GetBlobBlock(cursor, buffer.data(), blob).Bytes()[0], 'd');
    ASSERT_TRUE(Table().DeleteRecord(cursor));
    EXPECT_EQ(Table().BlobValueCount(), 0u);
}

TEST_F(MemoryTable, AFailedInsertLeavesNoRecordAndNoBlock) {
    Create();
    const int32_t blob = BlobField();
    // No memory for the first chunk of records: the record manager refuses the insert.
    std::vector<uint8_t> record = fields.NewRecord();
    fields.SetInteger(record, "cislo", 1);
    std::copy(record.begin(), record.end(), buffer.begin());
    // This block belongs to the buffer only, so after the refused insert the test must free it
    // itself.
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(100, 'x'));
    {
        // With the limit equal to what is already allocated, even the first chunk of records
        // cannot be allocated, and InsertRecord returns false.
        TMemoryLimit limit(TZDBMemoryManager::Instance().AllocatedSize());
        EXPECT_FALSE(Table().InsertRecord(cursor));
    }
    EXPECT_EQ(Table().RecordManager().RecordCount, 0);
    EXPECT_TRUE(Walk(Index()).empty());
    Table().FreeRecordBlobs(cursor, buffer.data()); // the cursor's cancel
    EXPECT_EQ(Table().BlobValueCount(), 0u);

    // Records fit their chunk, but the index runs out of pages: the insert that fails takes
    // its record back out, and every record counted is in the index.
    ASSERT_TRUE(Post(0));
    // Counting starts at 1 because record 0 is already stored. When the loop stops, whether by
    // false or by an exception, `stored` equals the number of records actually in the table.
    int32_t stored = 1;
    {
        TMemoryLimit limit(TZDBMemoryManager::Instance().AllocatedSize());
        for (; stored < 900; ++stored) {
            try {
                if (!Post(stored)) break;
            } catch (const EZDBException&) {
                break;
            }
        }
    }
    ASSERT_LT(stored, 900) << "the index needed a page";
    EXPECT_EQ(Table().RecordManager().RecordCount, stored);
    EXPECT_EQ(Walk(Index()).size(), static_cast<size_t>(stored));
    EXPECT_EQ(Walk(-1).size(), static_cast<size_t>(stored));
    // Once the limit is lifted, the table accepts inserts again.
    ASSERT_TRUE(Post(stored)) << "and the table goes on";
    EXPECT_EQ(Walk(Index()).size(), static_cast<size_t>(stored + 1));
}

using TemporaryTable =
    BuiltInTable<TZDBTemporaryDatabaseData, TZDBTemporaryTableData, ZDBTemporaryTableDataFactory>;

TEST_F(TemporaryTable, RecordsAndIndexPagesSpillAndTheFilesGoWithTheTable) {
    // All files go to the test folder, so they can be counted.
    TLowMemory low(16 * 1024); // 4 index pages, about 270 records
    Create();
    std::vector<int32_t> inserted;
    // 3001 is prime and 7919 is not a multiple of it, so the 3000 keys are distinct (0, 1917, 833,
    // ...) and arrive scattered, which fills the index out of order.
    for (int32_t i = 0; i < 3000; ++i)
        inserted.push_back((i * 7919) % 3001);
    for (int32_t cislo : inserted)
        ASSERT_TRUE(Post(cislo));
    auto& records = Table().TemporaryRecords();
    EXPECT_GT(records.FileRecordCount(), 0);
    EXPECT_GT(records.InMemoryCount(), 0);
    EXPECT_NE(Table().TemporaryPages().FileName(), "") << "index pages beyond 4 in the file";
    EXPECT_EQ(Walk(-1), inserted);
    std::vector<int32_t> sorted = inserted;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Walk(Index()), sorted);
    cursor.IndexID = -1;
    // Physical RecNo is 1-based, so RecNo 2500 is inserted[2499].
    Table().SetPhysicalRecNo(cursor, 2500);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), inserted[2499]);
    EXPECT_EQ(Table().GetPhysicalRecNo(cursor), 2500);

    // Single records are neither changed nor deleted.
    EXPECT_FALSE(Table().DeleteRecord(cursor));
    EXPECT_FALSE(Table().UpdateRecord(cursor));
    EXPECT_EQ(records.RecordCount, 3000);

    // Exactly two files are in the folder at this point, and deleting the table removes both.
    EXPECT_EQ(low.Files(), 2u);
    Table().CloseForCursor(cursor);
    open = false;
    TZDBTableCursor deleter = Cursor(buffer);
    Table().DeleteTable(deleter);
    EXPECT_EQ(low.Files(), 0u);
}

TEST_F(TemporaryTable, BlobValuesAreAppendedWithTheirDescriptor) {
    Create();
    const int32_t blob = BlobField();
    // A temporary table writes a value to this stream as soon as it is set, not when the record is
    // posted.
    TZDBTemporaryBlobStore& store = *Table().BlobStore();
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(3000, 'a'));
    // The field holds the value's offset in the stream. The first value starts at 0, and the
    // stream grows by a 20-byte descriptor plus 3000 bytes.
    EXPECT_EQ(zdb::LoadLE<int64_t>(buffer.data() + fields.Field("obrazek").MemoryOffset), 0);
    EXPECT_EQ(store.StreamSize(), 20 + 3000);
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(0, 0));
    EXPECT_TRUE(IsFieldNull(buffer.data(), blob)) << "an empty value is null";
    EXPECT_EQ(store.StreamSize(), 20 + 3000) << "and stores nothing";
    Table().SetBlobBlock(cursor, buffer.data(), blob, Value(7, 'b'));
    // The next value starts where the stream ended: 20 + 3000 = 3020.
    EXPECT_EQ(zdb::LoadLE<int64_t>(buffer.data() + fields.Field("obrazek").MemoryOffset), 3020);
    fields.SetInteger(buffer, "cislo", 1);
    ASSERT_TRUE(Table().InsertRecord(cursor));
    ASSERT_TRUE(Table().RecordManager().ReadRecord(1, cursor.RecordID, buffer.data()));
    const TZDBBlobValue value = Table().GetBlobBlock(cursor, buffer.data(), blob);
    EXPECT_EQ(value.UncompressedSize, 7);
    EXPECT_EQ(value.BlockCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.Bytes()), 7), "bbbbbbb");

    // A descriptor that points outside the stream is damage, not a value.
    zdb::StoreLE<int64_t>(buffer.data() + fields.Field("obrazek").MemoryOffset, 3010);
    EXPECT_ZDB_ERROR(Table().GetBlobBlock(cursor, buffer.data(), blob), "Invalid blob field size",
                     20248);
}
