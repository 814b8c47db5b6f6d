/*
 * Builds the table, expression and fixture that the scan tests run on. TScanTable reports a
 * record's slot as its physical position and maps a position back to a record id on page 1, so a
 * record's position does not shift when others are removed. TTestExpression counts how often a
 * scan tests a record and hands the scan the index conditions a test chose, each tagged with the
 * expression itself. ScanFixture creates the table with its fields and four indexes and opens its
 * own cursor for session a. Its helpers then build records, keys and conditions from the same
 * field definitions.
 */
#pragma once
// Shared by the scan tests: a test table whose physical positions stay put (a record's slot is
// its position, as in record pages), indexes on its fields, an expression whose test and derived
// index conditions a test chooses, and helpers that make keys and conditions.
#include "TableDataTestSupport.h"
#include "engine/tables/ScanExpression.h"
#include "engine/tables/ScanSearchCondition.h"
#include "platform/text/UserLocale.h"

#include <functional>

class TScanTable : public TTestTableData {
public:
    using TTestTableData::TTestTableData;
    // The highest position is the next free slot, so slots left by deleted records still count as
    // positions.
    int64_t HighestPosition(int32_t) override { return Memory().nextSlot; }
    // A position and an id map one to one through the slot. Position 5 is id {1, 5}, and that id
    // gives position 5 back.
    int64_t PositionOf(int32_t, const TZDBRecordID& id) override { return id.Slot; }
    TZDBRecordID RecordIDAt(int32_t, int64_t position) override {
        return {1, static_cast<uint16_t>(position)};
    }
};

class TTestExpression : public IZDBScanExpression {
public:
    explicit TTestExpression(std::function<bool(const uint8_t*)> test) : test_(std::move(test)) {}
    // Each call is counted, so a test can see how many records a scan really tested, or that it
    // tested none.
    bool Evaluate(const uint8_t* record) override {
        ++evaluations;
        return test_(record);
    }
    bool DeriveIndexConditions(const TZDBIndexDefs&, int32_t,
                               std::vector<TZDBScanSearchCondition>& conditions) override {
        // condition is a copy, so setting Expression leaves the stored derived list as it was.
        // Every call appends the whole list again.
        for (TZDBScanSearchCondition condition : derived) {
            condition.Expression = this;
            conditions.push_back(condition);
        }
        // The result is false whether or not any conditions were appended.
        return false;
    }

    // The conditions a test wants the scan to derive from this expression; left empty, none are
    // appended.
    std::vector<TZDBScanSearchCondition> derived;
    int evaluations = 0;

private:
    std::function<bool(const uint8_t*)> test_;
};

class ScanFixture : public testing::Test {
protected:
    // The order matters. The table needs the database data and both page managers, and fields and
    // indexes must exist before CreateTable. The cursor needs its session and buffer before
    // CreateTable and OpenForCursor.
    void SetUp() override {
        SetUserLocale("cs_CZ");
        db = std::make_unique<TTestDatabase>(4096);
        temporary = std::make_unique<TTestDatabase>(4096);
        database = std::make_unique<TTestDatabaseData>(*db->pm);
        // The second database's page manager is passed as the table's temporary pages.
        table = std::make_unique<TScanTable>(*database, *db->pm, temporary->pm.get());
        fields.Add("id", aftAutoInc);
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 40);
        // Only ix_id is unique; ix_two orders by cislo, then by jmeno.
        AddIndex("ix_id", {"id"}, true);
        AddIndex("ix_cislo", {"cislo"});
        AddIndex("ix_jmeno", {"jmeno"});
        AddIndex("ix_two", {"cislo", "jmeno"});
        cursor.Session = &a;
        buffer = fields.NewRecord();
        cursor.Buffer = buffer.data();
        table->CreateTable(cursor, fields.defs, indexes, constraints);
        table->OpenForCursor(cursor);
    }
    void TearDown() override { SetUserLocale(""); }

    void AddIndex(const std::string& name, const std::vector<std::string>& columns,
                  bool unique = false) {
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = name;
        index.Unique = unique;
        // Each column is ascending with the CASE option, with one entry per column.
        index.SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"),
                         std::vector<std::string>(columns.size(), "CASE"));
    }
    int32_t IndexID(const std::string& name) {
        // The name must belong to an index that was added, since the result of FindIndex is used
        // without a check.
        return table->IndexManager().Indexes().FindIndex(name)->ObjectID;
    }
    // A record posted through `on` (the fixture's cursor by default).
    void Post(int32_t cislo, const std::string& jmeno, TZDBTableCursor* on = nullptr) {
        TZDBTableCursor& c = on ? *on : cursor;
        std::vector<uint8_t> record = Record(cislo, jmeno);
        // Overwrites the cursor's whole buffer with a fresh record and fills in the autoincrement
        // id for the cursor's session. A failed assertion returns from Post only, not from the
        // calling test.
        std::memcpy(c.Buffer, record.data(), record.size());
        table->FieldManager().AssignAutoincValues(c.Session, c.Buffer);
        ASSERT_TRUE(table->InsertRecord(c));
    }
    std::vector<uint8_t> Record(int32_t cislo, const std::string& jmeno = "") const {
        std::vector<uint8_t> record = fields.NewRecord();
        fields.SetInteger(record, "cislo", cislo);
        // An empty jmeno is not set, so the field stays as NewRecord left it.
        if (!jmeno.empty()) fields.SetText(record, "jmeno", jmeno);
        return record;
    }
    std::vector<uint8_t> TextRecord(const std::string& jmeno) const {
        std::vector<uint8_t> record = fields.NewRecord();
        // Only jmeno is set and cislo stays as NewRecord left it, which makes a key for ix_jmeno.
        fields.SetText(record, "jmeno", jmeno);
        return record;
    }
    TZDBScanSearchCondition Condition(const std::string& index, TZDBSearchOperator op,
                                      const std::vector<uint8_t>& key, int32_t keyFieldCount = 0,
                                      bool partial = false) {
        // The condition points into the bytes of key, so key must outlive it.
        return {IndexID(index), op,     key.data(), static_cast<int32_t>(key.size()),
                keyFieldCount,  partial};
    }
    int32_t Cislo(const uint8_t* record) const {
        // Reads cislo as a little-endian 32-bit value at the field's memory offset, without
        // looking at its null state.
        return zdb::LoadLE<int32_t>(record + fields.Field("cislo").MemoryOffset);
    }

    std::unique_ptr<TTestDatabase> db, temporary;
    std::unique_ptr<TTestDatabaseData> database;
    std::unique_ptr<TScanTable> table;
    TTestFields fields;
    TZDBIndexDefs indexes;
    TZDBConstraintDefs constraints;
    TTestSession a{1}, b{2};
    TZDBTableCursor cursor;
    std::vector<uint8_t> buffer;
};
