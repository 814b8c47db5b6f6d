// The table data core over a test kind of table: field access, autoincrement values, defaults,
// constraints, index upkeep, temporary indexes, navigation, RecNo, and what happens to a
// failed change and on rollback.
#include "TableDataTestSupport.h"
#include "engine/tables/FieldData.h"
#include "platform/text/UserLocale.h"

#include <algorithm>

namespace {

// Unlike ScanFixture, SetUp adds only the fields. Each test adds its indexes and constraints
// before calling Create.
class TableDataTest : public testing::Test {
protected:
    void SetUp() override {
        SetUserLocale("cs_CZ");
        db = std::make_unique<TTestDatabase>(512);
        temporary = std::make_unique<TTestDatabase>(4096);
        database = std::make_unique<TTestDatabaseData>(*db->pm);
        table = std::make_unique<TTestTableData>(*database, *db->pm, temporary->pm.get());
        fields.Add("id", aftAutoInc);
        fields.Add("cislo", aftInteger);
        fields.Add("jmeno", aftString, 40);
    }
    void TearDown() override { SetUserLocale(""); }

    // Adds an ascending index on one column. The returned reference lets a test change it further
    // before Create.
    TZDBIndexDef& AddIndexDef(const std::string& name, const std::string& field, bool unique,
                              bool primary) {
        TZDBIndexDef& index = indexes.AddIndexDef();
        index.Name = name;
        index.Unique = unique;
        index.Primary = primary;
        index.SetColumns({field}, {"ASC"}, {"CASE"});
        return index;
    }
    // CreateTable runs with the cursor on the 256-byte initial buffer. Only afterwards is buffer
    // replaced by a record of the field layout, so the cursor's pointer is set again before
    // OpenForCursor.
    void Create() {
        cursor.Session = &a;
        cursor.Buffer = buffer.data();
        table->CreateTable(cursor, fields.defs, indexes, constraints);
        buffer = fields.NewRecord();
        cursor.Buffer = buffer.data();
        table->OpenForCursor(cursor);
    }
    int32_t IndexID(const std::string& name) {
        return table->IndexManager().Indexes().FindIndex(name)->ObjectID;
    }
    // A record as a cursor posts it: autoincrement values, constraints, insert.
    bool Post(int32_t cislo, const std::string& jmeno, TZDBTableCursor* on = nullptr) {
        TZDBTableCursor& c = on ? *on : cursor;
        std::vector<uint8_t> record = fields.NewRecord();
        // kNull leaves cislo as NewRecord made it, so the record reaches the constraints without a
        // value.
        if (cislo != kNull) fields.SetInteger(record, "cislo", cislo);
        if (!jmeno.empty()) fields.SetText(record, "jmeno", jmeno);
        std::memcpy(c.Buffer, record.data(), record.size());
        table->FieldManager().AssignAutoincValues(c.Session, c.Buffer);
        // Constraints are checked with raising on, so a violation throws before InsertRecord and
        // nothing is inserted.
        table->CheckConstraints(c, nullptr, true);
        return table->InsertRecord(c);
    }
    // The values of a field in the order of an index (-1: physical).
    std::vector<int32_t> Walk(int32_t indexID, const std::string& field = "cislo") {
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor walker;
        walker.Session = &a;
        walker.Buffer = record.data();
        walker.IndexID = indexID;
        table->OpenForCursor(walker);
        std::vector<int32_t> values;
        while (table->GetRecord(walker, grmNext) == grrFound)
            values.push_back(fields.Integer(record, field));
        table->CloseForCursor(walker);
        return values;
    }

    // INT32_MIN stands for "no value" in Post, so it can never be posted as a real cislo.
    static constexpr int32_t kNull = INT32_MIN;
    std::unique_ptr<TTestDatabase> db, temporary;
    std::unique_ptr<TTestDatabaseData> database;
    std::unique_ptr<TTestTableData> table;
    TTestFields fields;
    TZDBIndexDefs indexes;
    TZDBConstraintDefs constraints;
    TTestSession a{1}, b{2};
    TZDBTableCursor cursor;
    // These 256 zero bytes serve only as the cursor's buffer during CreateTable.
    std::vector<uint8_t> buffer = std::vector<uint8_t>(256, 0);
};

TEST(FieldData, DatasetFormsAndNulls) {
    TTestFields f;
    f.Add("s", aftString, 10);
    f.Add("w", aftWideString, 10);
    f.Add("sh", aftShortint);
    f.Add("c", aftCardinal);
    f.Add("sg", aftSingle);
    f.Add("i", aftInteger);
    std::vector<uint8_t> record = f.NewRecord();

    // An empty text never gets stored: it reads back as NULL.
    const char empty[11] = "";
    // Field 0 is the 10-character string and field 1 the wide string; both take empty texts of
    // their own character type.
    SetFieldData(0, f.defs, empty, record.data());
    EXPECT_FALSE(GetFieldData(0, f.defs, nullptr, record.data()));
    const char16_t wideEmpty[11] = u"";
    SetFieldData(1, f.defs, wideEmpty, record.data());
    EXPECT_FALSE(GetFieldData(1, f.defs, nullptr, record.data()));
    const char text[11] = "abc";
    SetFieldData(0, f.defs, text, record.data());
    char read[11] = {};
    EXPECT_TRUE(GetFieldData(0, f.defs, read, record.data()));
    EXPECT_STREQ(read, "abc");

    const int16_t minus5 = -5;
    SetFieldData(2, f.defs, &minus5, record.data());
    int16_t shortint = 0;
    EXPECT_TRUE(GetFieldData(2, f.defs, &shortint, record.data()));
    EXPECT_EQ(shortint, -5);

    // The cardinal field is written and read as a 64-bit integer, so its largest value comes back
    // as 4294967295.
    const int64_t largest = UINT32_MAX;
    SetFieldData(3, f.defs, &largest, record.data());
    int64_t cardinal = 0;
    EXPECT_TRUE(GetFieldData(3, f.defs, &cardinal, record.data()));
    EXPECT_EQ(cardinal, 4294967295LL);

    // The single field takes a double; 1.5 is exact in single precision, so the comparison can be
    // exact.
    const double oneAndHalf = 1.5;
    SetFieldData(4, f.defs, &oneAndHalf, record.data());
    double single = 0;
    EXPECT_TRUE(GetFieldData(4, f.defs, &single, record.data()));
    EXPECT_EQ(single, 1.5);

    // A null value pointer makes the integer field null.
    SetFieldData(5, f.defs, nullptr, record.data());
    EXPECT_FALSE(GetFieldData(5, f.defs, nullptr, record.data()));
    // Field numbers run from 0 to 5. Number 6 is out of range, and reading and writing report it
    // with different codes.
    EXPECT_ZDB_ERROR(GetFieldData(6, f.defs, nullptr, record.data()),
                     "Invalid field number - FieldNo = 6, FieldCount = 6", 10000);
    EXPECT_ZDB_ERROR(SetFieldData(6, f.defs, nullptr, record.data()),
                     "Invalid field number - FieldNo = 6, FieldCount = 6", 10004);
}

TEST(FieldData, StoredAndMemoryRecordsDifferOnlyInTheBlobSlots) {
    TTestFields f;
    f.Add("i", aftInteger);
    f.Add("b", aftBlob);
    f.Add("s", aftString, 5);
    // One leading byte, 4 bytes for the integer and 6 for the string of 5. The BLOB slot takes 6
    // bytes when stored but 10 in memory.
    EXPECT_EQ(f.defs.RecordSize(), 1 + 4 + 6 + 6);
    EXPECT_EQ(f.defs.MemoryRecordSize(), 1 + 4 + 10 + 6);
    std::vector<uint8_t> memory = f.NewRecord();
    f.SetInteger(memory, "i", 0x01020304);
    f.SetNull(memory, "b", false);
    uint8_t* slot = memory.data() + f.Field("b").MemoryOffset;
    // All ten bytes of the memory BLOB slot get distinct values, so the comparison shows which of
    // them survive.
    for (int k = 0; k < 10; ++k)
        slot[k] = static_cast<uint8_t>(0xA0 + k);
    f.SetText(memory, "s", "abc");
    // Filled with 0xEE, so any byte the conversion leaves unwritten shows up in the comparison.
    std::vector<uint8_t> stored(static_cast<size_t>(f.defs.RecordSize()), 0xEE);
    MemoryToStoredRecord(f.defs, memory.data(), stored.data());
    // The integer in little-endian order, then the first six BLOB bytes, then the text padded with
    // zeros to six bytes.
    const std::vector<uint8_t> expected = {0x00, 0x04, 0x03, 0x02, 0x01, 0xA0, 0xA1, 0xA2, 0xA3,
                                           0xA4, 0xA5, 'a',  'b',  'c',  0,    0,    0};
    EXPECT_EQ(stored, expected);
    std::vector<uint8_t> back(memory.size(), 0xEE);
    StoredToMemoryRecord(f.defs, stored.data(), back.data());
    // The cache handle part of the memory BLOB slot does not come back from the stored form.
    for (int k = 6; k < 10; ++k)
        slot[k] = 0;
    EXPECT_EQ(back, memory);
}

TEST_F(TableDataTest, AutoincrementValuesCountOnAndFollowGivenValues) {
    Create();
    ASSERT_TRUE(Post(1, "a"));
    ASSERT_TRUE(Post(2, "b"));
    ASSERT_TRUE(Post(3, "c"));
    EXPECT_EQ(Walk(-1, "id"), (std::vector<int32_t>{1, 2, 3}));
    int64_t last = 0;
    // The session keeps the last value under the object id of the id field.
    ASSERT_TRUE(a.FindSequenceValue(table->FieldManager().Fields().GetFieldDef(0).ObjectID, last));
    EXPECT_EQ(last, 3);

    // A given value raises the counter; a lower one does not lower it.
    std::vector<uint8_t> record = fields.NewRecord();
    // The given 100 is above the counter's 3, so it raises the counter. The later 50 is below it
    // and leaves it at 100.
    fields.SetInteger(record, "id", 100);
    fields.SetInteger(record, "cislo", 4);
    std::memcpy(cursor.Buffer, record.data(), record.size());
    table->FieldManager().AssignAutoincValues(&a, cursor.Buffer);
    ASSERT_TRUE(table->InsertRecord(cursor));
    fields.SetInteger(record, "id", 50);
    std::memcpy(cursor.Buffer, record.data(), record.size());
    table->FieldManager().AssignAutoincValues(&a, cursor.Buffer);
    ASSERT_TRUE(table->InsertRecord(cursor));
    ASSERT_TRUE(Post(6, "f"));
    // The records come back in posting order: 100 and 50 as given, then 101 from the counter that
    // 100 raised.
    EXPECT_EQ(Walk(-1, "id"), (std::vector<int32_t>{1, 2, 3, 100, 50, 101}));

    // The session's last value; a multi-user session without one is refused.
    EXPECT_EQ(table->FieldManager().LastSessionValue(&a, 0), 101);
    // Session b never posted, so as a multi-user session it has no value of its own and is
    // refused.
    b.multiUser = true;
    EXPECT_ZDB_ERROR(table->FieldManager().LastSessionValue(&b, 0),
                     "No SequenceLastValue in session for sequence 'id'. Call GetNextVal first",
                     30012);
    b.multiUser = false;
    // As a single-user session, b gets the table's last value of 101. Field 1, cislo, is not an
    // autoincrement field and gives 0.
    EXPECT_EQ(table->FieldManager().LastSessionValue(&b, 0), 101);
    EXPECT_EQ(table->FieldManager().LastSessionValue(&b, 1), 0);
}

TEST(FieldManager, AutoincrementBounds) {
    struct TCase {
        uint8_t Type;
        int64_t Initial, Max, Min;
        bool Cycled;
        std::vector<int64_t> Expected; // -1 after the values: the next one fails
    };
    // Tracing two cases. The shortint starts after 125 and yields 126 and 127, and its type ends
    // there, so the third call fails. The cycled byte yields 255, wraps to its minimum 7, then
    // gives 8.
    const TCase cases[] = {
        {aftAutoInc, 0, 3, 0, false, {1, 2, 3, -1}},
        {aftAutoInc, 0, 3, 10, true, {1, 2, 3, 10, 10}},
        // The type's own end, with the default maximum: no wrap to a used value.
        {aftAutoIncShortint, 125, INT64_MAX, 0, false, {126, 127, -1}},
        {aftAutoIncByte, 254, INT64_MAX, 7, true, {255, 7, 8}},
        {aftAutoIncInteger, INT32_MAX - 1, 0, 0, false, {INT32_MAX, -1}},
        {aftAutoIncLargeint, INT64_MAX - 1, 0, 0, false, {INT64_MAX, -1}},
    };
    for (const TCase& c : cases) {
        TZDBBaseFieldManager manager;
        TTestFields f;
        TZDBFieldDef& field = f.Add("n", c.Type);
        field.AutoincInitialValue = c.Initial;
        field.AutoincMaxValue = c.Max;
        field.AutoincMinValue = c.Min;
        field.AutoincCycled = c.Cycled;
        manager.SetFields(f.defs);
        // Each expected entry is one more call of NextAutoincValue on field 0, checked in order.
        for (int64_t expected : c.Expected) {
            if (expected == -1) {
                EXPECT_ZDB_ERROR(manager.NextAutoincValue(0),
                                 "Autoinc max value exceeded for field 'n'", 20160);
            } else {
                EXPECT_EQ(manager.NextAutoincValue(0), expected) << int(c.Type);
            }
        }
    }
    TZDBBaseFieldManager manager;
    TTestFields f;
    f.Add("n", aftAutoIncShortint);
    manager.SetFields(f.defs);
    // Only field 0 exists, so field 1 is not found.
    EXPECT_ZDB_ERROR(manager.NextAutoincValue(1), "Field #1 not found", 30402);

    // A given value of a signed type counts as the negative number it is.
    std::vector<uint8_t> record = f.NewRecord();
    SetFieldNull(record.data(), 0, false);
    record[static_cast<size_t>(f.Field("n").MemoryOffset)] = 0xFB; // -5
    // A negative given value leaves the last value at 0, so the next generated value is still 1.
    manager.AssignAutoincValues(nullptr, record.data());
    EXPECT_EQ(manager.LastValues()[0], 0);
    EXPECT_EQ(manager.NextAutoincValue(0), 1);
}

TEST_F(TableDataTest, DefaultsAreAppliedToNewRecords) {
    fields.Field("cislo").DefaultValue.SetAsInteger(7);
    fields.Field("jmeno").DefaultValue.Clear(bftString);
    fields.Field("jmeno").DefaultValue.SetAsString("žádné");
    Create();
    std::vector<uint8_t> record = fields.NewRecord();
    // Defaults go into a fresh record that has not been posted.
    table->FieldManager().ApplyDefaults(record.data());
    EXPECT_EQ(fields.Integer(record, "cislo"), 7);
    TZDBVariant name =
        ReadFieldValue(table->FieldManager().Fields().GetFieldDef(2), 2, record.data());
    EXPECT_EQ(name.AsString(), "žádné");
    // id, field 0, has no default and stays null.
    EXPECT_FALSE(GetFieldData(0, table->FieldManager().Fields(), nullptr, record.data()));
}

TEST_F(TableDataTest, ConstraintFailuresAndNames) {
    TZDBConstraintDefNotNull& notNull = constraints.AddNotNull();
    notNull.TargetName = "jmeno";
    TZDBConstraintDefCheck& check = constraints.AddCheck();
    check.TargetName = "cislo";
    check.MinValue = TZDBVariant::FromInteger(1);
    check.MaxValue = TZDBVariant::FromInteger(1000);
    Create();
    // Constraints behind the primary and unique flags of indexes come with the indexes.
    TZDBIndexDef primary;
    primary.Name = "pk";
    primary.Primary = true;
    primary.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
    table->AddIndex(cursor, primary, false);
    TZDBIndexDef unique;
    unique.Name = "uq";
    unique.Unique = true;
    unique.SetColumns({"jmeno"}, {"ASC"}, {"CASE"});
    table->AddIndex(cursor, unique, false);
    std::vector<std::string> names;
    const TZDBConstraintDefs& list = table->ConstraintManager().Constraints();
    for (int32_t i = 0; i < list.Count(); ++i)
        names.push_back(list.GetConstraint(i).Name);
    // Table-level constraints are named $C_<kind>$<table>$<field>, and the index-made ones C_PK$
    // or C_Unique$ with the column. The list keeps the order of adding.
    EXPECT_EQ(names, (std::vector<std::string>{"$C_NotNull$kvitems$jmeno", "$C_Check$kvitems$cislo",
                                               "C_PK$cislo", "C_Unique$jmeno"}));

    // The first record passes the key checks without asking the index.
    ASSERT_TRUE(Post(5, "pět"));
    // An empty jmeno is never set, so the field is null for the not-null constraint.
    EXPECT_ZDB_ERROR(Post(6, ""),
                     "Constraint '$C_NotNull$kvitems$jmeno' violated. Value in field 'jmeno' "
                     "cannot be null",
                     30026);
    // 0 and 1001 lie just outside the check's range of 1 to 1000; each bound has its own code.
    EXPECT_ZDB_ERROR(Post(0, "nula"),
                     "Constraint '$C_Check$kvitems$cislo' violated. Value in field 'cislo' cannot "
                     "be lower than '1'",
                     30029);
    EXPECT_ZDB_ERROR(Post(1001, "moc"),
                     "Constraint '$C_Check$kvitems$cislo' violated. Value in field 'cislo' cannot "
                     "be greater than '1000'",
                     30030);
    // 5 repeats the primary key on cislo, and "pět" repeats the unique jmeno.
    EXPECT_ZDB_ERROR(Post(5, "jiné"),
                     "Primary Key constraint 'C_PK$cislo' violated. Duplicate found.", 30319);
    EXPECT_ZDB_ERROR(Post(7, "pět"),
                     "Constraint unique 'C_Unique$jmeno' violated. Duplicate found.", 30320);
    // A null cislo is refused by the primary key's own null check, with a code apart from the
    // duplicate one.
    EXPECT_ZDB_ERROR(Post(kNull, "bez"),
                     "Constraint 'C_PK$cislo' violated. Value in field 'cislo' cannot be null",
                     30330);
    // None of the refused records was inserted, since each check threw before InsertRecord.
    EXPECT_EQ(table->RecordManager().RecordCount, 1);
    // Without raising, a violation is a false.
    std::vector<uint8_t> record = fields.NewRecord();
    fields.SetInteger(record, "cislo", 5);
    fields.SetText(record, "jmeno", "x");
    std::memcpy(cursor.Buffer, record.data(), record.size());
    // cislo 5 repeats the primary key, so the check without raising returns false.
    EXPECT_FALSE(table->CheckConstraints(cursor, nullptr, false));
    // Dropping the unique index drops its constraint.
    table->DropIndex(cursor, IndexID("uq"), false);
    // The four constraints less the one that came with uq.
    EXPECT_EQ(table->ConstraintManager().Constraints().Count(), 3);
    // With the unique index gone, "pět" may appear a second time.
    EXPECT_TRUE(Post(7, "pět"));
}

TEST_F(TableDataTest, ConstraintsThatNameMissingObjects) {
    Create();
    struct TCase {
        std::function<void(TZDBConstraintDefs&)> Add;
        std::string Message;
        int32_t Code;
    };
    const TCase cases[] = {
        {[](TZDBConstraintDefs& l) { l.AddPrimary().TargetName = "none"; },
         "Index 'none' not found", 30325},
        {[](TZDBConstraintDefs& l) { l.AddUnique().TargetName = "none"; }, "Index 'none' not found",
         30326},
        {[](TZDBConstraintDefs& l) { l.AddNotNull().TargetName = "none"; },
         "Field 'none' not found", 30027},
    };
    for (const TCase& c : cases) {
        TZDBConstraintDefs list;
        c.Add(list);
        EXPECT_ZDB_ERROR(table->SetConstraintDefs(list), c.Message, c.Code);
    }
}

TEST_F(TableDataTest, IndexesFollowInsertsUpdatesAndDeletes) {
    AddIndexDef("ix_cislo", "cislo", false, false);
    AddIndexDef("ix_jmeno", "jmeno", false, false);
    Create();
    // Physical order is the order of posting.
    for (auto [n, s] : {std::pair{30, "c"}, {10, "e"}, {20, "a"}, {40, "d"}, {50, "b"}})
        ASSERT_TRUE(Post(n, s));
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{10, 20, 30, 40, 50}));
    // ix_jmeno sorts the texts a, b, c, d, e, which gives the cislo values 20, 50, 30, 40, 10.
    EXPECT_EQ(Walk(IndexID("ix_jmeno")), (std::vector<int32_t>{20, 50, 30, 40, 10}));
    EXPECT_EQ(Walk(-1), (std::vector<int32_t>{30, 10, 20, 40, 50}));

    // Update 20 "a" to 45 "z": both indexes move the entry.
    cursor.IndexID = IndexID("ix_cislo");
    // Two steps from before the first record, in cislo order, reach the second record, 20.
    cursor.BeforeFirst = true;
    ASSERT_EQ(table->GetRecord(cursor, grmNext), grrFound);
    ASSERT_EQ(table->GetRecord(cursor, grmNext), grrFound);
    ASSERT_EQ(fields.Integer(buffer, "cislo"), 20);
    fields.SetInteger(buffer, "cislo", 45);
    fields.SetText(buffer, "jmeno", "z");
    ASSERT_TRUE(table->UpdateRecord(cursor));
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{10, 30, 40, 45, 50}));
    // jmeno "z" now sorts last, after "e".
    EXPECT_EQ(Walk(IndexID("ix_jmeno")), (std::vector<int32_t>{50, 30, 40, 10, 45}));
    for (const char* name : {"ix_cislo", "ix_jmeno"})
        table->IndexManager().GetIndex(IndexID(name)).Check(a.SessionID());

    // Deleting moves to the next record in the cursor's order, else the prior one.
    cursor.BeforeFirst = true;
    // Deleting 10, the first record, leaves the cursor on the next one, 30.
    ASSERT_EQ(table->GetRecord(cursor, grmNext), grrFound); // 10
    ASSERT_TRUE(table->DeleteRecord(cursor));
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 30);
    cursor.AfterLast = true;
    // 50 is the last record, so the delete falls back to the prior one, 45.
    ASSERT_EQ(table->GetRecord(cursor, grmPrior), grrFound); // 50
    ASSERT_TRUE(table->DeleteRecord(cursor));
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 45);
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{30, 40, 45}));
    EXPECT_EQ(Walk(IndexID("ix_jmeno")), (std::vector<int32_t>{30, 40, 45}));
    // Each delete leaves the cursor on a neighbour until one record is left. Deleting that one
    // puts the cursor before the first record.
    while (table->RecordManager().RecordCount > 1)
        ASSERT_TRUE(table->DeleteRecord(cursor));
    ASSERT_TRUE(table->DeleteRecord(cursor));
    EXPECT_TRUE(cursor.BeforeFirst);
    // The table is now empty. Its 5 inserts, 1 update and 5 deletes make the 11 changes counted
    // below.
    EXPECT_EQ(table->GetRecord(cursor, grmNext), grrEOF);
    // Every index version counted every change.
    EXPECT_EQ(table->IndexManager().Indexes().FindIndex("ix_cislo")->IndexVersion, 11);
}

TEST_F(TableDataTest, NavigationRecNoAndKeySearch) {
    AddIndexDef("ix_cislo", "cislo", false, false);
    Create();
    for (int32_t n : {50, 10, 40, 20, 30})
        ASSERT_TRUE(Post(n, "x"));
    cursor.IndexID = IndexID("ix_cislo");
    cursor.BeforeFirst = true;
    // Before the first record RecNo is -1, and moving back from there gives BOF.
    EXPECT_EQ(table->GetRecNo(cursor), -1);
    EXPECT_EQ(table->GetRecord(cursor, grmPrior), grrBOF);
    // In cislo order (10, 20, 30, 40, 50), RecNo 3 is 30.
    table->SetRecNo(cursor, 3);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 30);
    EXPECT_EQ(table->GetRecNo(cursor), 3);
    // A RecNo past the end stands on the last record, 50, with RecNo 5. One more step gives EOF,
    // and RecNo is -1 again.
    table->SetRecNo(cursor, 99);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 50);
    EXPECT_EQ(table->GetRecNo(cursor), 5);
    EXPECT_EQ(table->GetRecord(cursor, grmNext), grrEOF);
    EXPECT_EQ(table->GetRecNo(cursor), -1);

    cursor.IndexID = -1;
    // Physically the records are 50, 10, 40, 20, 30, so RecNo 2 is 10.
    table->SetRecNo(cursor, 2);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 10);
    EXPECT_EQ(table->GetRecNo(cursor), 2);

    // A filter skips records and counts only those it passes.
    cursor.IndexID = IndexID("ix_cislo");
    // Passes every cislo that is not a multiple of 20: 10, 30 and 50.
    cursor.Filter = [&](const uint8_t* r) {
        return zdb::LoadLE<int32_t>(r + fields.Field("cislo").MemoryOffset) % 20 != 0;
    };
    std::vector<int32_t> passed;
    cursor.BeforeFirst = true;
    while (table->GetRecord(cursor, grmNext) == grrFound)
        passed.push_back(fields.Integer(buffer, "cislo"));
    EXPECT_EQ(passed, (std::vector<int32_t>{10, 30, 50}));
    EXPECT_EQ(table->GetRecordCount(cursor), 3);
    // RecNo counts only the passing records, so the second of them is 30.
    table->SetRecNo(cursor, 2);
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 30);
    EXPECT_EQ(table->GetRecNo(cursor), 2);
    cursor.Filter = nullptr;
    // Without the filter, all five records count again.
    EXPECT_EQ(table->GetRecordCount(cursor), 5);

    std::vector<uint8_t> key = fields.NewRecord();
    fields.SetInteger(key, "cislo", 35);
    // With soGreaterOrEqual, a key of 35 finds the nearest key above it, 40. With soEqual nothing
    // is found, since no record holds 35.
    TZDBRangeBound nearest{key.data(), 1, false, soGreaterOrEqual};
    ASSERT_TRUE(table->FindKey(cursor, nearest));
    EXPECT_EQ(fields.Integer(buffer, "cislo"), 40);
    TZDBRangeBound exact{key.data(), 1, false, soEqual};
    EXPECT_FALSE(table->FindKey(cursor, exact));
    cursor.IndexID = -1;
    // Key search needs an index order, so physical order is refused.
    EXPECT_ZDB_ERROR(table->FindKey(cursor, exact),
                     "No active index is set for Key search. Set Table.IndexName to the index on "
                     "search fields.",
                     20258);
}

TEST_F(TableDataTest, TemporaryIndexesPerSessionAndTheirStaleness) {
    Create();
    for (int32_t n : {3, 1, 2})
        ASSERT_TRUE(Post(n, "x"));
    TZDBTableCursor other;
    std::vector<uint8_t> otherBuffer = fields.NewRecord();
    other.Session = &b;
    other.Buffer = otherBuffer.data();
    table->OpenForCursor(other);

    // The same definition asked for by the same cursor returns the existing index; the other
    // session gets one of its own.
    const int32_t mine = table->FindOrCreateTemporaryIndex(cursor, {"cislo"}, {"ASC"}, {"CASE"});
    EXPECT_EQ(table->FindOrCreateTemporaryIndex(cursor, {"cislo"}, {"ASC"}, {"CASE"}), mine);
    const int32_t theirs = table->FindOrCreateTemporaryIndex(other, {"cislo"}, {"ASC"}, {"CASE"});
    EXPECT_NE(theirs, mine);
    const TZDBIndexDef& definition = table->IndexManager().GetIndexDef(mine);
    EXPECT_TRUE(definition.Temporary);
    // rfind at position 0 checks that the name starts with the prefix.
    EXPECT_EQ(definition.Name.rfind("TEMPORARY_INDEX_", 0), 0u);
    EXPECT_EQ(Walk(mine), (std::vector<int32_t>{1, 2, 3}));

    // A change by the other session goes into every index, temporary ones too.
    ASSERT_TRUE(Post(0, "y", &other));
    // The record that session b posted, with cislo 0, shows up in a's temporary index.
    EXPECT_EQ(Walk(mine), (std::vector<int32_t>{0, 1, 2, 3}));
    // After a rollback the temporary indexes are rebuilt from the table as it is again.
    a.inTransaction = true;
    // Inside the transaction the insert of 9 is seen at once, until the rollback undoes it.
    ASSERT_TRUE(Post(9, "z"));
    EXPECT_EQ(Walk(mine), (std::vector<int32_t>{0, 1, 2, 3, 9}));
    database->Rollback(a.SessionID());
    a.inTransaction = false;
    // Four records remain: a's three and b's 0.
    EXPECT_EQ(table->RecordManager().RecordCount, 4);
    EXPECT_EQ(Walk(mine), (std::vector<int32_t>{0, 1, 2, 3}));
    table->IndexManager().GetIndex(mine).Check(a.SessionID());
    // Temporary indexes are never stored with the table.
    TZDBMemoryStream stream;
    // With no permanent index defined and the temporary ones left out, the stream holds 4 bytes.
    table->IndexManager().SaveToStream(stream);
    EXPECT_EQ(stream.GetSize(), 4);
}

TEST_F(TableDataTest, AFailedChangeOutsideATransactionIsUndone) {
    AddIndexDef("ix_cislo", "cislo", false, false);
    Create();
    ASSERT_TRUE(Post(1, "a"));
    // The number of commits before the failing Post, to show that the failure commits nothing.
    const int commits = database->commits;
    table->failWriteState = true;
    // failWriteState makes WriteState throw during this insert.
    EXPECT_ZDB_ERROR(Post(2, "b"), "Cannot write the state", 12345);
    table->failWriteState = false;
    // Nothing of the failed insert is left to be committed or seen.
    EXPECT_FALSE(db->pm->HasChanges(a.SessionID()));
    EXPECT_EQ(database->commits, commits);
    EXPECT_EQ(table->RecordManager().RecordCount, 1);
    // The autoincrement counter is back at 1 after the failed insert.
    EXPECT_EQ(table->FieldManager().LastValues()[0], 1);
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{1}));
    ASSERT_TRUE(Post(3, "c"));
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{1, 3}));
    // The record posted after the failure gets id 2, not 3.
    EXPECT_EQ(Walk(-1, "id"), (std::vector<int32_t>{1, 2}));

    // Inside a transaction the session's rollback decides.
    a.inTransaction = true;
    table->failWriteState = true;
    // Inside a transaction the failure does not reload the snapshot. reloads stays the same and
    // the pages keep the session's changes until Rollback.
    const int reloads = table->reloads;
    EXPECT_ZDB_ERROR(Post(4, "d"), "Cannot write the state", 12345);
    EXPECT_EQ(table->reloads, reloads);
    EXPECT_TRUE(db->pm->HasChanges(a.SessionID()));
    database->Rollback(a.SessionID());
    a.inTransaction = false;
    table->failWriteState = false;
    // After the rollback the index holds 1 and 3 again.
    EXPECT_EQ(Walk(IndexID("ix_cislo")), (std::vector<int32_t>{1, 3}));
}

TEST_F(TableDataTest, RenamingFieldsAndTheOpenTableRefusals) {
    AddIndexDef("ix_jmeno", "jmeno", false, false);
    Create();
    TZDBTableCursor other;
    // other has a session but no buffer, and it is never opened for the table.
    other.Session = &b;
    // Renaming a field also renames it in the columns of the index.
    table->RenameField(cursor, "jmeno", "name");
    EXPECT_EQ(table->IndexManager().Indexes().FindIndex("ix_jmeno")->GetColumn(0).FieldName,
              "name");
    ASSERT_TRUE(Post(1, "a"));
    EXPECT_ZDB_ERROR(table->RenameField(cursor, "jmeno", "x"), "Field 'jmeno' not found", 30343);
    EXPECT_ZDB_ERROR(table->RenameField(cursor, "name", "cislo"),
                     "Cannot rename field 'name'. Field 'cislo' already exists", 30344);
    // While cursor holds the table open, other may neither delete nor rename it.
    EXPECT_ZDB_ERROR(table->DeleteTable(other),
                     "Cannot delete table 'kvitems'. Table is open by another dataset", 20017);
    EXPECT_ZDB_ERROR(table->RenameTable(other, "items"),
                     "Cannot rename table 'kvitems'. Table is open by another dataset", 10150);
    // Once cursor closes, no other dataset holds the table open, so other may rename it.
    table->CloseForCursor(cursor);
    table->RenameTable(other, "items");
    EXPECT_EQ(table->TableName(), "items");
}

} // namespace
