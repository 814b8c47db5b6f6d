// zdb check of index entries against records on tables made by the engine and damaged through
// the engine's own index operations: an entry whose record is gone, a record without entry, an
// entry under a key that is not its record's.
#include "engine/storage/DiskDatabaseData.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableDataTestSupport.h"
#include "platform/os/TestTempDir.h"
#include "platform/text/Format.h"
#include "platform/text/UserLocale.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The engine open on the file with one session and a cursor on the table.
class TOpenTable {
public:
    // Order matters: the session object is built from the ID that RegisterSession fills in, and
    // the cursor keeps raw pointers into `session` and `buffer`, both declared before `cursor` so
    // they outlive it.
    TOpenTable(const std::string& path, const TTestFields& fields)
        : data(path, false, 6, {}, 4096, 8, ZDBDiskTableDataFactory()) {
        data.RegisterSession(registration);
        session = std::make_unique<TTestSession>(registration.SessionID);
        buffer = fields.NewRecord();
        cursor.Session = session.get();
        cursor.Buffer = buffer.data();
        cursor.ConnectionSlot = registration.ConnectionSlot;
    }
    // The table is closed for the cursor only when it has managers, which is the case in MakeTable
    // and the test loop because both call OpenForCursor. The session is unregistered only after
    // that close.
    ~TOpenTable() {
        if (table().HasManagers()) table().CloseForCursor(cursor);
        data.UnregisterSession(registration);
    }
    // Resolves the table by name on each call, so every case works on whatever the engine
    // currently holds for "kvitems".
    TZDBDiskTableData& table() {
        return static_cast<TZDBDiskTableData&>(data.GetTableData("kvitems"));
    }
    TZDBIndexDef& Index(const std::string& name) {
        return *table().IndexManager().Indexes().FindIndex(name);
    }
    // Maps an index definition's ObjectID to its B-tree. Insert and Delete on that tree change the
    // index alone and leave the table's records as they are.
    TZDBBTreeRecordIndex& Tree(const std::string& name) {
        return table().IndexManager().GetIndex(Index(name).ObjectID);
    }
    // This session ID is passed to the tree operations, tying each damage to the same session that
    // the later Commit in the test loop uses.
    int32_t Session() const { return session->SessionID(); }

    TZDBDiskDatabaseData data;
    TZDBSessionRegistration registration;
    std::unique_ptr<TTestSession> session;
    std::vector<uint8_t> buffer;
    TZDBTableCursor cursor;
};

class ZdbIndexCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale is set before any field, table or index exists; TearDown resets it to "", so
        // other tests see the default.
        SetUserLocale("cs_CZ");
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 30);
    }
    void TearDown() override { SetUserLocale(""); }

    // A fresh file with the table kvitems of 30 records, indexed on cislo and on jmeno.
    void MakeTable() {
        // Each case starts from an empty file, so damage from the previous case never carries
        // over.
        std::filesystem::remove(db);
        // The temporary object is destroyed at the end of this statement, closing the newly
        // created file before TOpenTable opens it again.
        TZDBDiskDatabaseData(db, false, 6, {}, 4096, 8).CreateDatabase();
        TOpenTable open(db, fields);
        TZDBIndexDefs indexes;
        for (const char* field : {"cislo", "jmeno"}) {
            TZDBIndexDef& index = indexes.AddIndexDef();
            index.Name = std::string("ix_") + field;
            // Each index gets one column, ascending, with the "CASE" option.
            index.SetColumns({field}, {"ASC"}, {"CASE"});
        }
        // The table must be created and then opened for the cursor before InsertRecord can use
        // that cursor.
        open.table().CreateTable(open.cursor, fields.defs, indexes, TZDBConstraintDefs());
        open.table().OpenForCursor(open.cursor);
        // The loop builds 30 records: cislo runs from 1 to 30, and jmeno is zero-padded by %.3d,
        // so n = 7 gives "jmeno 007".
        for (int32_t n = 1; n <= 30; ++n) {
            std::vector<uint8_t> record = fields.NewRecord();
            fields.SetInteger(record, "cislo", n);
            fields.SetText(record, "jmeno", Format("jmeno %.3d", {n}));
            // InsertRecord takes its values from the cursor's buffer, so each built record is
            // copied there first.
            std::memcpy(open.buffer.data(), record.data(), record.size());
            ASSERT_TRUE(open.table().InsertRecord(open.cursor));
        }
    }
    // Puts the cursor on the record with this cislo (physical order).
    void MoveTo(TOpenTable& open, int32_t cislo) {
        // BeforeFirst restarts the scan at the first record. On a match the function returns with
        // the buffer and cursor.RecordID holding that record.
        open.cursor.BeforeFirst = true;
        while (open.table().GetRecord(open.cursor, grmNext) == grrFound)
            if (fields.Integer(open.buffer, "cislo") == cislo) return;
        // This is reached only when the scan ends with no match. FAIL() returns from this void
        // function, and the case then fails.
        FAIL() << "no record " << cislo;
    }
    TZdbRun Check() { return RunZdb({"check", db}, "", dir.Path()); }

    TTestTempDir dir;
    std::string db = dir.File("items.zdb");
    TTestFields fields;
};

// For each case the test builds a fresh table, requires a clean check, damages one index through
// the engine, commits, and then requires exactly the one expected line.
TEST_F(ZdbIndexCheck, EveryFaultBetweenAnIndexAndTheRecordsIsReportedOnce) {
    struct TCase {
        const char* name;
        // Damages the open table through the engine; returns the report expected.
        std::function<std::string(TOpenTable&)> damage;
    };
    const std::vector<TCase> cases = {
        {"an entry whose record was deleted behind the index's back",
         [&](TOpenTable& open) {
             // DeleteRecord frees the record. The saved copy of its bytes and ID is then inserted
             // back into ix_cislo alone, so the index points at a slot that holds no record.
             MoveTo(open, 7);
             const std::vector<uint8_t> record = open.buffer;
             const TZDBRecordID id = open.cursor.RecordID;
             open.table().DeleteRecord(open.cursor);
             open.Tree("ix_cislo").Insert(open.Session(), record.data(), id);
             // For this fault the report is placed at the index's root page.
             return Format("page %d (table 'kvitems' index 'ix_cislo'): the entry for the "
                           "record at page %d slot %d names no record of the table\n",
                           {open.Index("ix_cislo").RootPageNo, id.PageNo, id.Slot});
         }},
        {"a record missing from one index",
         [&](TOpenTable& open) {
             MoveTo(open, 12);
             const TZDBRecordID id = open.cursor.RecordID;
             // Only the ix_jmeno entry is removed; the record and its ix_cislo entry remain.
             open.Tree("ix_jmeno").Delete(open.Session(), open.buffer.data(), id);
             // Here the report's first page is the record's own page, not the index root.
             return Format("page %d (table 'kvitems' index 'ix_jmeno'): the record at page %d "
                           "slot %d has no entry in the index\n",
                           {id.PageNo, id.PageNo, id.Slot});
         }},
        {"an entry under a key that is not its record's",
         [&](TOpenTable& open) {
             MoveTo(open, 20);
             const TZDBRecordID id = open.cursor.RecordID;
             // The record's real entry is removed first, so the index keeps one entry for the ID,
             // filed under cislo 1000 instead of 20.
             open.Tree("ix_cislo").Delete(open.Session(), open.buffer.data(), id);
             std::vector<uint8_t> other = open.buffer;
             fields.SetInteger(other, "cislo", 1000);
             open.Tree("ix_cislo").Insert(open.Session(), other.data(), id);
             return Format("page %d (table 'kvitems' index 'ix_cislo'): the key of the entry "
                           "for the record at page %d slot %d is not the record's\n",
                           {open.Index("ix_cislo").RootPageNo, id.PageNo, id.Slot});
         }},
        {"two entries for one record",
         [&](TOpenTable& open) {
             MoveTo(open, 3);
             const TZDBRecordID id = open.cursor.RecordID;
             // The original ix_jmeno entry ("jmeno 003") stays; a second one under "jmeno 003a" is
             // added for the same ID.
             std::vector<uint8_t> other = open.buffer;
             fields.SetText(other, "jmeno", "jmeno 003a");
             open.Tree("ix_jmeno").Insert(open.Session(), other.data(), id);
             return Format("page %d (table 'kvitems' index 'ix_jmeno'): a second entry for the "
                           "record at page %d slot %d\n",
                           {open.Index("ix_jmeno").RootPageNo, id.PageNo, id.Slot});
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTable();
        TZdbRun clean = Check();
        // The undamaged file must pass with exactly "ok\n", so any later report comes from the
        // damage.
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
        ASSERT_EQ(clean.out, "ok\n");
        std::string expected;
        {
            TOpenTable open(db, fields);
            open.table().OpenForCursor(open.cursor);
            expected = c.damage(open);
            open.data.Commit(open.Session(), false);
        }
        TZdbRun damaged = Check();
        EXPECT_EQ(damaged.status, 1) << damaged.err;
        // Exact equality requires zdb to print the fault once and nothing else.
        EXPECT_EQ(damaged.out, expected);
    }
}

} // namespace
