// Scans of a real table: every walk (the cursor's order, its own index's range, a range read in
// physical order, a range read in another index's order) delivers what the unrestricted walk
// and a test of each record would, in both directions; contradictions read nothing; and the
// record bitmap gives counts and RecNo that follow inserts, updates and deletes.
#include "ScanTestSupport.h"
#include "engine/tables/ScanRunner.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

class ScanTableTest : public ScanFixture {
protected:
    int32_t Id(const uint8_t* record) const {
        return zdb::LoadLE<int32_t>(record + fields.Field("id").MemoryOffset);
    }
    // The ids the cursor meets moving all the way in one direction.
    std::vector<int32_t> Walk(TZDBTableCursor& c, TZDBGetRecordMode mode) {
        c.BeforeFirst = mode == grmNext;
        c.AfterLast = mode == grmPrior;
        std::vector<int32_t> ids;
        while (table->GetRecord(c, mode) == grrFound)
            ids.push_back(Id(c.Buffer));
        return ids;
    }
    // The ids in the order of an index (-1: physical) that pass the test.
    std::vector<int32_t> Oracle(int32_t indexID, const std::function<bool(const uint8_t*)>& test) {
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor plain;
        plain.Session = &a;
        plain.Buffer = record.data();
        plain.IndexID = indexID;
        table->OpenForCursor(plain);
        std::vector<int32_t> ids = Walk(plain, grmNext);
        std::vector<int32_t> passing;
        for (const auto& [recordID, bytes] : table->Records())
            if (test(bytes.data())) passing.push_back(Id(bytes.data()));
        std::erase_if(ids, [&](int32_t id) {
            return std::find(passing.begin(), passing.end(), id) == passing.end();
        });
        table->CloseForCursor(plain);
        return ids;
    }
    void Fill(int32_t count) {
        cursor.ImplicitBatch = true;
        for (int32_t i = 0; i < count; ++i)
            Post((i * 37) % 50, std::string(1, char('a' + i % 26)) + std::to_string(i));
        cursor.ImplicitBatch = false;
        table->CommitSession(a);
    }
};

TEST_F(ScanTableTest, EveryWalkMatchesTheRecordsThatPassInTheCursorsOrder) {
    Fill(200);
    // cislo 10 to 12 (each value four times), and not every third id.
    int tested = 0;
    auto test = [this, &tested](const uint8_t* r) {
        ++tested;
        return Cislo(r) >= 10 && Cislo(r) <= 12 && Id(r) % 3 != 0;
    };
    const std::vector<uint8_t> low = Record(10), high = Record(12), nine = Record(9);
    struct TWalkCase {
        const char* Name;
        std::string CursorIndex; // "" for physical order
        bool Derived;            // the expression names its cislo bounds
        bool Range;              // the cursor's range on ix_cislo: above 9 up to 12
        bool Callback;           // the test as a record filter callback instead
        bool ByIndex;
    };
    const std::vector<TWalkCase> cases = {
        {"range read in physical order", "", true, false, false, true},
        {"range of the cursor's index", "ix_cislo", true, false, false, true},
        {"range read in another index's order", "ix_jmeno", true, false, false, true},
        {"expression alone, another index's order", "ix_jmeno", false, false, false, false},
        {"the cursor's range", "ix_cislo", false, true, false, true},
        {"callback in physical order", "", false, false, true, false},
    };
    for (const TWalkCase& c : cases) {
        TTestExpression expression(test);
        if (c.Derived) {
            expression.derived.push_back(Condition("ix_cislo", soGreaterOrEqual, low));
            expression.derived.push_back(Condition("ix_cislo", soLessOrEqual, high));
        }
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor walker;
        walker.Session = &a;
        walker.Buffer = record.data();
        walker.IndexID = c.CursorIndex.empty() ? -1 : IndexID(c.CursorIndex);
        table->OpenForCursor(walker);
        if (c.Callback)
            walker.Filter = test;
        else
            walker.FilterExpression = &expression;
        if (c.Range) {
            walker.Range.HasStart = walker.Range.HasEnd = true;
            walker.Range.StartKey = nine;
            walker.Range.StartExclusive = true;
            walker.Range.EndKey = high;
        }
        const std::vector<int32_t> expected = Oracle(walker.IndexID, test);
        ASSERT_EQ(expected.size(), 8u) << c.Name;
        tested = 0;
        EXPECT_EQ(Walk(walker, grmNext), expected) << c.Name;
        // An index range tests only some records; the cursor's order tests each once.
        if (c.ByIndex)
            EXPECT_LT(tested, 200) << c.Name;
        else
            EXPECT_EQ(tested, 200) << c.Name;
        std::vector<int32_t> backward = Walk(walker, grmPrior);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(backward, expected) << c.Name;

        // Two steps on and one back stands on the first again; RecNo counts in that order.
        walker.BeforeFirst = true;
        walker.AfterLast = false;
        table->GetRecord(walker, grmNext);
        table->GetRecord(walker, grmNext);
        EXPECT_EQ(table->GetRecNo(walker), 2) << c.Name;
        ASSERT_EQ(table->GetRecord(walker, grmPrior), grrFound) << c.Name;
        EXPECT_EQ(Id(record.data()), expected[0]) << c.Name;
        EXPECT_EQ(table->GetRecordCount(walker), 8) << c.Name;
        table->SetRecNo(walker, 3);
        EXPECT_EQ(Id(record.data()), expected[2]) << c.Name;
        table->CloseForCursor(walker);
    }
}

TEST_F(ScanTableTest, ContradictingConditionsReadNothing) {
    Fill(30);
    cursor.SearchConditions.AddIndexCondition(Condition("ix_cislo", soEqual, Record(5)));
    cursor.SearchConditions.AddIndexCondition(Condition("ix_cislo", soGreater, Record(7)));
    TTestExpression expression([](const uint8_t*) { return true; });
    cursor.FilterExpression = &expression;
    table->Memory().reads = 0;
    cursor.BeforeFirst = true;
    EXPECT_EQ(table->GetRecord(cursor, grmNext), grrEOF);
    EXPECT_EQ(table->GetRecordCount(cursor), 0);
    EXPECT_EQ(table->Memory().reads, 0);
    EXPECT_EQ(expression.evaluations, 0);
}

TEST_F(ScanTableTest, PrefixConditionAndAWholeValueOnOneIndex) {
    for (const char* name : {"abc", "ab", "abd", "abc", "b", "aac"})
        Post(1, name);
    auto run = [&](std::vector<TZDBScanSearchCondition> conditions) {
        cursor.SearchConditions.Clear();
        for (const TZDBScanSearchCondition& c : conditions)
            cursor.SearchConditions.AddIndexCondition(c);
        cursor.Bitmap.Invalidate();
        return Walk(cursor, grmNext);
    };
    const TZDBScanSearchCondition prefix =
        Condition("ix_jmeno", soEqual, TextRecord("ab"), 0, true);
    EXPECT_EQ(run({prefix}), (std::vector<int32_t>{1, 2, 3, 4}));
    // The prefix and a value that starts with it find that value's records.
    EXPECT_EQ(run({prefix, Condition("ix_jmeno", soEqual, TextRecord("abc"))}),
              (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(run({Condition("ix_jmeno", soEqual, TextRecord("abc")), prefix}),
              (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(run({prefix, Condition("ix_jmeno", soEqual, TextRecord("aac"))}),
              (std::vector<int32_t>{}));
}

TEST_F(ScanTableTest, AUniqueKeyFindsItsRecordFromAnyPosition) {
    Fill(40);
    cursor.SearchConditions.AddIndexCondition(Condition("ix_id", soEqual, [&] {
        std::vector<uint8_t> key = fields.NewRecord();
        fields.SetInteger(key, "id", 17);
        return key;
    }()));
    EXPECT_EQ(Walk(cursor, grmNext), (std::vector<int32_t>{17}));
    EXPECT_EQ(Walk(cursor, grmPrior), (std::vector<int32_t>{17}));
    // Standing past it (physically) there is nothing further on.
    table->Memory().reads = 0;
    cursor.SearchConditions.Clear();
    cursor.Bitmap.Invalidate();
    table->SetRecNo(cursor, 20);
    cursor.SearchConditions.AddIndexCondition(Condition("ix_id", soEqual, [&] {
        std::vector<uint8_t> key = fields.NewRecord();
        fields.SetInteger(key, "id", 17);
        return key;
    }()));
    EXPECT_EQ(table->GetRecord(cursor, grmNext), grrEOF);
    EXPECT_EQ(table->GetRecord(cursor, grmPrior), grrFound);
    EXPECT_EQ(Id(buffer.data()), 17);
}

TEST_F(ScanTableTest, BitmapCountsAndRecNoFollowChanges) {
    // 1000 records of which 10 pass.
    std::vector<int32_t> values(1000);
    for (int32_t i = 0; i < 1000; ++i)
        values[static_cast<size_t>(i)] = (i * 611) % 1000;
    cursor.ImplicitBatch = true;
    for (int32_t v : values)
        Post(v, "x");
    cursor.ImplicitBatch = false;
    table->CommitSession(a);
    TTestExpression expression([this](const uint8_t* r) { return Cislo(r) % 100 == 7; });
    cursor.FilterExpression = &expression;
    EXPECT_EQ(table->GetRecordCount(cursor), 10);
    EXPECT_TRUE(cursor.Bitmap.Current(table->RecordManager().ChangeCounter, -1));
    // RecNo 3 in physical order: the third passing record as inserted.
    std::vector<int32_t> passing;
    for (int32_t v : values)
        if (v % 100 == 7) passing.push_back(v);
    table->SetRecNo(cursor, 3);
    EXPECT_EQ(Cislo(buffer.data()), passing[2]);
    EXPECT_EQ(table->GetRecNo(cursor), 3);
    table->SetRecNo(cursor, 99);
    EXPECT_EQ(Cislo(buffer.data()), passing[9]);
    EXPECT_EQ(table->GetRecNo(cursor), 10);
    EXPECT_EQ(table->GetRecord(cursor, grmNext), grrEOF);
    EXPECT_EQ(table->GetRecNo(cursor), -1);

    // In the order of cislo: RecNo 3 is 207.
    cursor.IndexID = IndexID("ix_cislo");
    table->SetRecNo(cursor, 3);
    EXPECT_EQ(Cislo(buffer.data()), 207);
    EXPECT_EQ(table->GetRecNo(cursor), 3);
    EXPECT_TRUE(cursor.Bitmap.IndexMode);

    // Another session's insert makes the bitmap stale; it is rebuilt when next needed.
    std::vector<uint8_t> otherBuffer = fields.NewRecord();
    TZDBTableCursor other;
    other.Session = &b;
    other.Buffer = otherBuffer.data();
    table->OpenForCursor(other);
    Post(1007, "y", &other);
    EXPECT_FALSE(cursor.Bitmap.Current(table->RecordManager().ChangeCounter, cursor.IndexID));
    EXPECT_EQ(table->GetRecordCount(cursor), 11);
    table->CloseForCursor(other);

    // The cursor's own changes keep a physical bitmap current.
    cursor.IndexID = -1;
    EXPECT_EQ(table->GetRecordCount(cursor), 11);
    Post(2007, "z");
    EXPECT_TRUE(cursor.Bitmap.Current(table->RecordManager().ChangeCounter, -1));
    EXPECT_EQ(table->GetRecordCount(cursor), 12);
    EXPECT_EQ(table->GetRecNo(cursor), 12);
    Post(2008, "z");
    EXPECT_EQ(table->GetRecordCount(cursor), 12);
    EXPECT_EQ(table->GetRecNo(cursor), -1); // it does not pass
    // An update that makes it pass, then one that makes it fail.
    fields.SetInteger(buffer, "cislo", 3007);
    ASSERT_TRUE(table->UpdateRecord(cursor));
    EXPECT_EQ(table->GetRecordCount(cursor), 13);
    fields.SetInteger(buffer, "cislo", 3008);
    ASSERT_TRUE(table->UpdateRecord(cursor));
    EXPECT_EQ(table->GetRecordCount(cursor), 12);
    // Deleting a passing record.
    table->SetRecNo(cursor, 1);
    ASSERT_TRUE(table->DeleteRecord(cursor));
    EXPECT_TRUE(cursor.Bitmap.Current(table->RecordManager().ChangeCounter, -1));
    EXPECT_EQ(table->GetRecordCount(cursor), 11);
    table->SetRecNo(cursor, 1);
    EXPECT_EQ(Cislo(buffer.data()), passing[1]);

    // In index mode a change is not patched in: the bitmap is rebuilt.
    cursor.IndexID = IndexID("ix_cislo");
    EXPECT_EQ(table->GetRecordCount(cursor), 11);
    Post(7, "w");
    EXPECT_FALSE(cursor.Bitmap.Current(table->RecordManager().ChangeCounter, cursor.IndexID));
    EXPECT_EQ(table->GetRecordCount(cursor), 12);
    EXPECT_EQ(table->GetRecNo(cursor), 2); // after the first record of cislo 7
}

} // namespace

namespace {

TEST_F(ScanTableTest, LocateFindsTheFirstRecordInTheCursorsOrder) {
    Fill(60);
    auto eleven = [this](const uint8_t* r) { return Cislo(r) == 11; };
    TTestExpression expression(eleven);
    const std::vector<int32_t> physical = Oracle(-1, eleven);
    ASSERT_GE(physical.size(), 2u);
    ASSERT_TRUE(table->LocateRecord(cursor, expression));
    EXPECT_EQ(Id(buffer.data()), physical[0]);
    EXPECT_FALSE(cursor.BeforeFirst);

    // The cursor's own restrictions apply too.
    const int32_t first = physical[0];
    cursor.Filter = [&](const uint8_t* r) { return Id(r) != first; };
    ASSERT_TRUE(table->LocateRecord(cursor, expression));
    EXPECT_EQ(Id(buffer.data()), physical[1]);

    // Nothing satisfies it: the cursor stays where it was.
    TTestExpression none([](const uint8_t*) { return false; });
    EXPECT_FALSE(table->LocateRecord(cursor, none));
    EXPECT_EQ(Id(buffer.data()), physical[1]);
    // Its RecNo counts the records the filter passes, one of those before it excluded.
    EXPECT_EQ(table->GetRecNo(cursor), physical[1] - 1);
}

TEST_F(ScanTableTest, DuplicatesOfTheLeadingColumnsAreMarkedOut) {
    Fill(60); // cislo runs through 50 values, ten of them twice
    const int32_t index = IndexID("ix_two");
    TZDBBitsArray bits;
    bits.Resize(static_cast<int32_t>(table->IndexManager().GetIndex(index).Count(1)));
    bits.SetAll();
    bits.SetBit(0, false); // the first record of cislo 0 does not pass: the second stays
    table->IndexManager().MarkDuplicates(1, index, 1, bits);
    EXPECT_EQ(bits.SetCount(), 50);
    EXPECT_EQ(bits.Select(0), 1);
    std::vector<uint8_t> record = fields.NewRecord();
    int32_t last = -1;
    for (int32_t n = 0; n < bits.SetCount(); ++n) {
        const TZDBRecordID id =
            table->IndexManager().GetIndex(index).RecordIDAtRecNo(1, bits.Select(n) + 1);
        ASSERT_TRUE(table->RecordManager().ReadRecord(1, id, record.data()));
        EXPECT_GT(Cislo(record.data()), last);
        last = Cislo(record.data());
    }
    // Over both columns every record differs.
    bits.SetAll();
    table->IndexManager().MarkDuplicates(1, index, 2, bits);
    EXPECT_EQ(bits.SetCount(), 60);
}

} // namespace

namespace {

TEST_F(ScanTableTest, AKeyShorterThanARecordIsRefused) {
    Fill(3);
    const std::vector<uint8_t> shortKey = {0, 0};
    cursor.SearchConditions.AddIndexCondition(
        {IndexID("ix_cislo"), soEqual, shortKey.data(), 2, 1});
    cursor.BeforeFirst = true;
    EXPECT_ZDB_ERROR(table->GetRecord(cursor, grmNext),
                     "Invalid scan condition - indexID = " + std::to_string(IndexID("ix_cislo")) +
                         ", count = 1",
                     10388);
}

} // namespace

namespace {

TEST_F(ScanTableTest, ABitmapBuiltOnRolledBackChangesIsNotTakenForCurrent) {
    Fill(20);
    TTestExpression odd([this](const uint8_t* r) { return Cislo(r) % 2 == 1; });
    cursor.FilterExpression = &odd;
    const int64_t before = table->GetRecordCount(cursor);
    a.inTransaction = true;
    Post(101, "t");
    EXPECT_EQ(table->GetRecordCount(cursor), before + 1);
    database->Rollback(a.SessionID());
    a.inTransaction = false;
    // Another session's change brings the change counter back to the bitmap's stamp.
    std::vector<uint8_t> otherBuffer = fields.NewRecord();
    TZDBTableCursor other;
    other.Session = &b;
    other.Buffer = otherBuffer.data();
    table->OpenForCursor(other);
    Post(102, "u", &other);
    table->CloseForCursor(other);
    EXPECT_EQ(table->GetRecordCount(cursor), before);
}

TEST_F(ScanTableTest, ARestrictedCursorPlacedByRecordIDMovesFromThatRecord) {
    // A cursor placed by bookmark has its record id set while its buffer still holds whatever
    // it read last; the walks must resume from the record the id names.
    Fill(200);
    auto test = [this](const uint8_t* r) { return Cislo(r) >= 10 && Cislo(r) <= 12; };
    const std::vector<uint8_t> low = Record(10), high = Record(12), outside = Record(40, "zz");
    struct TPlaceCase {
        const char* Name;
        std::string CursorIndex;
        bool Range; // the cursor's own range instead of a filter with derived bounds
    };
    const std::vector<TPlaceCase> cases = {
        {"the cursor's range", "ix_cislo", true},
        {"filter ranging the cursor's index", "ix_cislo", false},
        {"filter ranging another index", "ix_jmeno", false},
    };
    for (const TPlaceCase& c : cases) {
        TTestExpression expression(test);
        expression.derived = {Condition("ix_cislo", soGreaterOrEqual, low),
                              Condition("ix_cislo", soLessOrEqual, high)};
        std::vector<uint8_t> record = fields.NewRecord();
        TZDBTableCursor walker;
        walker.Session = &a;
        walker.Buffer = record.data();
        walker.IndexID = IndexID(c.CursorIndex);
        table->OpenForCursor(walker);
        if (c.Range) {
            walker.Range.HasStart = walker.Range.HasEnd = true;
            walker.Range.StartKey = low;
            walker.Range.EndKey = high;
        } else {
            walker.FilterExpression = &expression;
        }
        const std::vector<int32_t> expected = Oracle(walker.IndexID, test);
        ASSERT_EQ(expected.size(), 12u) << c.Name;
        std::map<int32_t, TZDBRecordID> recordIDs;
        for (const auto& [recordID, bytes] : table->Records())
            recordIDs[Id(bytes.data())] = recordID;
        for (size_t k = 1; k + 1 < expected.size(); ++k)
            for (TZDBGetRecordMode mode : {grmNext, grmPrior}) {
                SCOPED_TRACE(testing::Message() << c.Name << ", placed on " << expected[k]);
                std::memcpy(record.data(), outside.data(), outside.size());
                walker.RecordID = recordIDs.at(expected[k]);
                walker.BeforeFirst = walker.AfterLast = false;
                ASSERT_EQ(table->GetRecord(walker, mode), grrFound);
                EXPECT_EQ(Id(record.data()), expected[mode == grmNext ? k + 1 : k - 1]);
            }
        table->CloseForCursor(walker);
    }
}

} // namespace
