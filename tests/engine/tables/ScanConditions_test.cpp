// Scan search conditions: the array's checks, merging the conditions of one index (a table of
// cases over real index keys), and the access-path choice for given estimates.
#include "ScanTestSupport.h"
#include "engine/tables/ScanAccessPath.h"
#include "engine/tables/ScanConditionMerge.h"
#include "engine/tables/ScanKeyCompare.h"
#include "engine/tables/ScanSearchConditionArray.h"

#include <map>

namespace {

// One index condition in a merge case: Cislo and Jmeno are passed to Record to build the key,
// KeyFieldCount 0 leaves the column count to Condition, and Partial marks the key as a prefix.
struct TSpec {
    TSpec(std::string index, TZDBSearchOperator op, int32_t cislo, std::string jmeno = "",
          int32_t keyFieldCount = 0, bool partial = false)
        : Index(std::move(index)), Operator(op), Cislo(cislo), Jmeno(std::move(jmeno)),
          KeyFieldCount(keyFieldCount), Partial(partial) {}
    std::string Index;
    TZDBSearchOperator Operator;
    int32_t Cislo;
    std::string Jmeno;
    int32_t KeyFieldCount;
    bool Partial;
};

struct TMergeCase {
    const char* Name;
    std::vector<TSpec> Input;
    // The merged conditions; {"empty"} when the scan finds nothing.
    std::vector<std::string> Expected;
};

class ScanMergeTest : public ScanFixture {
protected:
    // Turns a merged condition into text such as "ix_cislo>=20" or "ix_two=5,'x'*" so a whole
    // merge result compares as a list of strings.
    std::string Describe(const TZDBScanSearchCondition& c) {
        if (!c.IsIndexCondition()) return "expression";
        // Indexed by the operator's enum value, so this order must match TZDBSearchOperator; the
        // leading empty entry fills value 0.
        static const char* const ops[] = {"", "=", "<", ">", "<=", ">="};
        const std::string& index = table->IndexManager().GetIndexDef(c.IndexID).Name;
        // The key buffer is read at the fields' record offsets, so the key is laid out like a
        // record.
        const std::string cislo = std::to_string(Cislo(c.KeyBuffer.data()));
        const std::string jmeno =
            "'" + fields.Text(std::vector<uint8_t>(c.KeyBuffer), "jmeno") + "'";
        // ix_cislo shows only the number and ix_jmeno only the quoted text; for another index, one
        // key column gives the number and more give both, as in "ix_two=5,'x'".
        std::string value = index == "ix_cislo"    ? cislo
                            : index == "ix_jmeno"  ? jmeno
                            : c.KeyFieldCount == 1 ? cislo
                                                   : cislo + "," + jmeno;
        return index + ops[c.Operator] + value + (c.PartialKey ? "*" : "");
    }
    // Index conditions go in before any expression, in the order of the specs, so case tables can
    // check the order the merge keeps.
    std::vector<std::string> Merge(const std::vector<TSpec>& specs,
                                   std::vector<IZDBScanExpression*> expressions = {}) {
        TZDBScanSearchConditionArray input;
        for (const TSpec& s : specs)
            input.AddIndexCondition(Condition(s.Index, s.Operator, Record(s.Cislo, s.Jmeno),
                                              s.KeyFieldCount, s.Partial));
        for (IZDBScanExpression* e : expressions)
            input.AddExpression(e);
        TZDBScanKeyCompare keys(table->IndexManager());
        TZDBScanSearchConditionArray merged;
        // A false result means the conditions contradict each other and the scan can find no
        // record.
        if (!MergeScanConditions(input, keys, merged)) return {"empty"};
        std::vector<std::string> out;
        for (const TZDBScanSearchCondition& c : merged.Items())
            out.push_back(Describe(c));
        return out;
    }
};

TEST_F(ScanMergeTest, ConditionsOfOneIndexIntersect) {
    // Each case lists the conditions in input order and the merged result. For "equal on a strict
    // bound", =5 with <5 leaves nothing, since 5 is not below 5. For "indexes in order of first
    // appearance", ='b' with >='a' on ix_jmeno keeps only ='b', and ix_cislo stays second because
    // ix_jmeno appeared first.
    const std::vector<TMergeCase> cases = {
        {"two lower bounds",
         {{"ix_cislo", soGreater, 10}, {"ix_cislo", soGreaterOrEqual, 20}},
         {"ix_cislo>=20"}},
        {"equal outside a bound",
         {{"ix_cislo", soEqual, 5}, {"ix_cislo", soGreater, 7}},
         {"empty"}},
        {"equal inside a bound",
         {{"ix_cislo", soLess, 7}, {"ix_cislo", soEqual, 5}},
         {"ix_cislo=5"}},
        {"equal on an inclusive bound",
         {{"ix_cislo", soEqual, 5}, {"ix_cislo", soLessOrEqual, 5}},
         {"ix_cislo=5"}},
        {"equal on a strict bound", {{"ix_cislo", soEqual, 5}, {"ix_cislo", soLess, 5}}, {"empty"}},
        {"equal keys", {{"ix_cislo", soEqual, 5}, {"ix_cislo", soEqual, 5}}, {"ix_cislo=5"}},
        {"different equal keys", {{"ix_cislo", soEqual, 5}, {"ix_cislo", soEqual, 6}}, {"empty"}},
        {"strict lower wins a tie",
         {{"ix_cislo", soGreaterOrEqual, 10}, {"ix_cislo", soGreater, 10}},
         {"ix_cislo>10"}},
        {"smaller upper wins",
         {{"ix_cislo", soLess, 10}, {"ix_cislo", soLessOrEqual, 5}},
         {"ix_cislo<=5"}},
        {"strict upper wins a tie",
         {{"ix_cislo", soLessOrEqual, 5}, {"ix_cislo", soLess, 5}},
         {"ix_cislo<5"}},
        {"inclusive sides meet",
         {{"ix_cislo", soGreaterOrEqual, 10}, {"ix_cislo", soLessOrEqual, 10}},
         {"ix_cislo=10"}},
        {"a strict side at the meeting key",
         {{"ix_cislo", soGreater, 10}, {"ix_cislo", soLessOrEqual, 10}},
         {"empty"}},
        {"lower above upper", {{"ix_cislo", soGreater, 20}, {"ix_cislo", soLess, 10}}, {"empty"}},
        {"a range",
         {{"ix_cislo", soGreater, 10}, {"ix_cislo", soLess, 20}},
         {"ix_cislo>10", "ix_cislo<20"}},
        {"an equal inside a range",
         {{"ix_cislo", soGreater, 10}, {"ix_cislo", soLess, 20}, {"ix_cislo", soEqual, 15}},
         {"ix_cislo=15"}},
        {"an equal that one side of a range excludes",
         {{"ix_cislo", soGreater, 10}, {"ix_cislo", soLess, 20}, {"ix_cislo", soEqual, 25}},
         {"empty"}},
        // A prefix and a whole value that agree on the prefix are one key, the whole value.
        {"a prefix and a whole value agreeing",
         {{"ix_jmeno", soEqual, 0, "ab", 0, true}, {"ix_jmeno", soEqual, 0, "abc"}},
         {"ix_jmeno='abc'"}},
        {"a whole value and a prefix agreeing",
         {{"ix_jmeno", soEqual, 0, "abc"}, {"ix_jmeno", soEqual, 0, "ab", 0, true}},
         {"ix_jmeno='abc'"}},
        {"a prefix and a whole value differing",
         {{"ix_jmeno", soEqual, 0, "ab", 0, true}, {"ix_jmeno", soEqual, 0, "axe"}},
         {"empty"}},
        {"two prefixes: the longer stays",
         {{"ix_jmeno", soEqual, 0, "ab", 0, true}, {"ix_jmeno", soEqual, 0, "abc", 0, true}},
         {"ix_jmeno='abc'*"}},
        {"a prefix does not pin a bound",
         {{"ix_jmeno", soEqual, 0, "ab", 0, true}, {"ix_jmeno", soLess, 0, "abz"}},
         {"ix_jmeno='ab'*", "ix_jmeno<'abz'"}},
        {"an equal on the first column and one on both",
         {{"ix_two", soEqual, 5, "", 1}, {"ix_two", soEqual, 5, "x", 2}},
         {"ix_two=5,'x'"}},
        {"an equal on the first column against one on both",
         {{"ix_two", soEqual, 6, "", 1}, {"ix_two", soEqual, 5, "x", 2}},
         {"empty"}},
        {"a bound over more columns than the equal",
         {{"ix_two", soEqual, 5, "", 1}, {"ix_two", soGreater, 5, "x", 2}},
         {"ix_two=5", "ix_two>5,'x'"}},
        {"bounds over different column counts",
         {{"ix_two", soGreater, 5, "", 1}, {"ix_two", soGreaterOrEqual, 5, "x", 2}},
         {"ix_two>5", "ix_two>=5,'x'"}},
        {"indexes in order of first appearance",
         {{"ix_jmeno", soEqual, 0, "b"},
          {"ix_cislo", soGreater, 1},
          {"ix_jmeno", soGreaterOrEqual, 0, "a"}},
         {"ix_jmeno='b'", "ix_cislo>1"}},
    };
    // EXPECT rather than ASSERT lets every case run, and the case name labels any failure.
    for (const TMergeCase& c : cases)
        EXPECT_EQ(Merge(c.Input), c.Expected) << c.Name;
}

TEST_F(ScanMergeTest, ExpressionsFollowTheIndexConditions) {
    // The expression accepts every record, so only the index conditions can make the merge empty.
    TTestExpression expression([](const uint8_t*) { return true; });
    EXPECT_EQ(Merge({{"ix_cislo", soGreater, 1}}, {&expression}),
              (std::vector<std::string>{"ix_cislo>1", "expression"}));
    // Contradicting equals on one index empty the whole result; the expression does not appear in
    // it.
    EXPECT_EQ(Merge({{"ix_cislo", soEqual, 1}, {"ix_cislo", soEqual, 2}}, {&expression}),
              (std::vector<std::string>{"empty"}));
}

TEST_F(ScanMergeTest, ArrayChecksItsItems) {
    TZDBScanSearchConditionArray array;
    // A default condition has no index (-1) and no key columns, so the array refuses it.
    EXPECT_ZDB_ERROR(array.AddIndexCondition(TZDBScanSearchCondition()),
                     "Invalid scan condition - indexID = -1, count = 0", 10388);
    EXPECT_ZDB_ERROR(array.AddExpression(nullptr), "Nil pointer occured", 10414);
    array.AddIndexCondition(Condition("ix_cislo", soEqual, Record(1)));
    // Valid item numbers run from 0 to Count - 1, so 1 is out of range with one item.
    EXPECT_ZDB_ERROR(array.Delete(1), "Invalid item number - ItemNo = 1, ItemCount = 1", 10413);
    EXPECT_ZDB_ERROR(array.Item(-1), "Invalid condition number = -1, count = 1", 10382);

    // Copies own their keys.
    std::vector<uint8_t> key = Record(7);
    // Replacing key afterwards must not change the condition, so the condition holds its own
    // bytes.
    TZDBScanSearchCondition original = Condition("ix_cislo", soEqual, key);
    key = Record(8);
    // The copy starts with the array's one condition, which puts the added condition at item 1.
    TZDBScanSearchConditionArray copy = array;
    copy.AddIndexCondition(original);
    // Changing the original after it was added must not reach the copy, which still reads 7.
    original.KeyBuffer = Record(9);
    EXPECT_EQ(Cislo(copy.Item(1).KeyBuffer.data()), 7);

    // Expressions add what they imply; the expression stays to be tested.
    TTestExpression expression([](const uint8_t*) { return true; });
    // The condition the expression will report for ix_jmeno when conditions are derived.
    expression.derived.push_back(Condition("ix_jmeno", soEqual, TextRecord("x")));
    array.AddExpression(&expression);
    array.DeriveIndexConditions(table->IndexManager().Indexes(), 1);
    // Three items: the ix_cislo equal, the expression, and the derived ix_jmeno condition appended
    // last.
    ASSERT_EQ(array.Count(), 3);
    // The derived condition keeps a pointer to the expression that produced it.
    EXPECT_EQ(array.Item(2).Expression, &expression);
    EXPECT_EQ(array.Item(2).IndexID, IndexID("ix_jmeno"));
    array.Item(0).Resolved = true;
    // Drops only the item marked Resolved, leaving the expression and the derived condition.
    array.RemoveResolved();
    EXPECT_EQ(array.Count(), 2);
    // Deleting item 0 removes the expression, so the derived condition moves to item 0.
    array.Delete(0);
    EXPECT_EQ(array.Item(0).IndexID, IndexID("ix_jmeno"));
}

// Indexes 1 to 3 with key sizes, column counts and estimates given by each case.
class TFixedStatistics : public IZDBScanStatistics {
public:
    // unusable starts at -1, which matches none of the ids 1 to 3, so every index is usable unless
    // a case sets it.
    bool Usable(int32_t indexID) override { return indexID != unusable; }
    // With ReferenceSize 6 this makes the 20-byte index entry used in the cost comments.
    int32_t KeySize(int32_t) override { return 14; }
    // Index 3 is the two-column index; indexes 1 and 2 have one column.
    int32_t ColumnCount(int32_t indexID) override { return indexID == 3 ? 2 : 1; }
    // Only index 1 has keys that match at most one record.
    bool SingleRecordKey(int32_t indexID) override { return indexID == 1; }
    int64_t EstimateRange(int32_t indexID, const TZDBScanSearchCondition* lower,
                          const TZDBScanSearchCondition* upper) override {
        // Ids missing from a map read as 0, because std::map's operator[] inserts a zero value.
        if (lower && upper) return pairs[indexID];
        return estimates[indexID];
    }
    std::map<int32_t, int64_t> estimates, pairs;
    int32_t unusable = -1;
};

// Builds a condition with a one-byte zero key; TFixedStatistics never reads key contents, so only
// the index, operator and column count matter.
TZDBScanSearchCondition On(int32_t indexID, TZDBSearchOperator op, int32_t keyFieldCount = 0) {
    const uint8_t key[1] = {0};
    return {indexID, op, key, 1, keyFieldCount};
}

// Expected holds the chosen index (-1 for a physical scan) and the positions of the start and end
// conditions in the merged array (-1 for none), plus whether a single record is read.
struct TPathCase {
    const char* Name;
    std::vector<TZDBScanSearchCondition> Conditions;
    int32_t CursorIndexID;
    std::map<int32_t, int64_t> Estimates;
    bool OtherTests;
    TZDBScanPath Expected;
};

// Each case gives the conditions, the cursor's index (-1 for none), the estimate per index and
// whether other tests remain. "another index's order, cheap enough" uses 7000 / 14 = 500 records,
// so 500 x 0.14 = 70 pages. In "the cheaper of two indexes", 40 records on index 3 beat 300 on
// index 2, and Start is 1 because that condition is second in the array.
TEST(ScanAccessPath, ChoosesTheCheapestPathForTheEstimates) {
    // 1000 records of 100 bytes on pages of 1000 data bytes: reading all of them physically
    // costs 100 pages; an index entry is 20 bytes.
    const std::vector<TPathCase> cases = {
        {"no index condition", {}, -1, {}, true, {-1, -1, -1, false}},
        {"an equal key of a unique one-column index",
         {On(2, soGreater), On(1, soEqual)},
         2,
         {{1, 900}, {2, 1}},
         false,
         {1, 1, -1, true}},
        {"an equal on part of a two-column key is costed",
         {On(3, soEqual, 1)},
         -1,
         {{3, 10}},
         false,
         {3, 0, -1, false}},
        {"the one condition on the cursor's index",
         {On(2, soGreater)},
         2,
         {{2, 990}},
         false,
         {2, 0, -1, false}},
        {"a narrow range beats the physical scan",
         {On(2, soGreater)},
         -1,
         {{2, 50}},
         true,
         {2, 0, -1, false}},
        // 500 x (0.02 + 0.1) = 60 pages against 100 physical pages.
        {"a wide range with records to test",
         {On(2, soGreater)},
         -1,
         {{2, 500}},
         true,
         {2, 0, -1, false}},
        // 900 x 0.12 = 108 pages: dearer than reading everything.
        {"a range too wide", {On(2, soGreater)}, -1, {{2, 900}}, true, {-1, -1, -1, false}},
        // Cursor on index 3: its own order costs 1000 records; the range on 2 costs
        // 7500 x (0.02 + 0.1 + 0.02) = 1050 with the reordering (900 without).
        {"another index's order pays the reordering",
         {On(2, soGreater)},
         3,
         {{2, 7500}},
         true,
         {-1, -1, -1, false}},
        {"another index's order, cheap enough",
         {On(2, soGreater)},
         3,
         {{2, 7000 / 14}},
         true,
         {2, 0, -1, false}},
        {"the cheaper of two indexes",
         {On(2, soGreater), On(3, soLess, 1)},
         -1,
         {{2, 300}, {3, 40}},
         false,
         {3, 1, -1, false}},
    };
    for (const TPathCase& c : cases) {
        TZDBScanSearchConditionArray merged;
        for (const TZDBScanSearchCondition& condition : c.Conditions)
            merged.AddIndexCondition(condition);
        TFixedStatistics statistics;
        statistics.estimates = c.Estimates;
        TZDBScanCostInputs inputs;
        inputs.RecordCount = 1000;
        inputs.RecordSize = 100;
        inputs.PageDataSize = 1000;
        // A 6-byte reference plus the 14-byte key gives a 20-byte entry, 0.02 of a 1000-byte page.
        inputs.ReferenceSize = 6;
        inputs.CursorIndexID = c.CursorIndexID;
        inputs.OtherTests = c.OtherTests;
        // The statistics and inputs are built afresh for every case, so no estimate carries over
        // from an earlier one.
        const TZDBScanPath path = ChooseScanPath(merged, inputs, statistics);
        EXPECT_EQ(path.IndexID, c.Expected.IndexID) << c.Name;
        EXPECT_EQ(path.Start, c.Expected.Start) << c.Name;
        EXPECT_EQ(path.End, c.Expected.End) << c.Name;
        EXPECT_EQ(path.SingleRecord, c.Expected.SingleRecord) << c.Name;
    }
}

TEST(ScanAccessPath, ABoundedRangeLeadsWithTheBoundOfItsDirection) {
    // The upper bound is item 0 and the lower bound item 1, so the expected Start and End show
    // which bound leads.
    TZDBScanSearchConditionArray merged;
    merged.AddIndexCondition(On(2, soLess));
    merged.AddIndexCondition(On(2, soGreaterOrEqual));
    TFixedStatistics statistics;
    statistics.estimates = {{2, 600}};
    // With both bounds present EstimateRange returns this pair estimate of 20 instead of the 600
    // for one bound.
    statistics.pairs = {{2, 20}};
    TZDBScanCostInputs inputs;
    inputs.RecordCount = 1000;
    inputs.RecordSize = 100;
    inputs.PageDataSize = 1000;
    TZDBScanPath path = ChooseScanPath(merged, inputs, statistics);
    EXPECT_EQ(path.IndexID, 2);
    EXPECT_EQ(path.Start, 1); // the lower bound going forward
    EXPECT_EQ(path.End, 0);
    // Scanning backward starts at the upper bound, item 0, and stops at the lower bound, item 1.
    inputs.Forward = false;
    path = ChooseScanPath(merged, inputs, statistics);
    EXPECT_EQ(path.Start, 0);
    EXPECT_EQ(path.End, 1);

    // Further on, less is left to read physically, and the physical scan wins.
    inputs.CurrentPosition = 999;
    EXPECT_EQ(ChooseScanPath(merged, inputs, statistics).IndexID, -1);

    // An index the session may not read is never chosen.
    inputs.CurrentPosition = 0;
    // Index 2 now fails Usable, so even the cheap bounded range gives way to the physical scan.
    statistics.unusable = 2;
    EXPECT_EQ(ChooseScanPath(merged, inputs, statistics).IndexID, -1);
}

} // namespace
