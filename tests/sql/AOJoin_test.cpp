// Joins of every kind over two small tables: join columns from ON, USING and NATURAL, NULL join
// values that match nothing, the rest of an ON condition, conditions pushed to one side, and
// DISTINCT over a join.
#include "AOTestSupport.h"
#include "sql/operators/AOJoin.h"

#include <algorithm>

namespace {

class AOJoinTest : public AOTest {
protected:
    AOJoinTest() {
        // k is the join column: 1 and 2 on both sides, 2 twice on the right, NULL on both.
        MakeTable("a", {{"k", aftInteger}, {"x", aftString, 8}},
                  {{"1", "a1"}, {"2", "a2"}, {"3", "a3"}, {nullptr, "anull"}});
        MakeTable("b", {{"k", aftInteger}, {"y", aftString, 8}},
                  {{"2", "b2"}, {"1", "b1"}, {"2", "b2'"}, {"4", "b4"}, {nullptr, "bnull"}});
        MakeTable("empty", {{"k", aftInteger}, {"y", aftString, 8}}, {});
        // The same rows indexed on k: the join reads them in index order instead of sorting.
        MakeTable("ai", {{"k", aftInteger}, {"x", aftString, 8}},
                  {{"1", "a1"}, {"2", "a2"}, {"3", "a3"}, {nullptr, "anull"}}, {{"ixA", "k"}});
        MakeTable("bi", {{"k", aftInteger}, {"y", aftString, 8}},
                  {{"2", "b2"}, {"1", "b1"}, {"2", "b2'"}, {"4", "b4"}, {nullptr, "bnull"}},
                  {{"ixB", "k"}});
    }

    std::unique_ptr<TZDBAOJoin> Join(uint8_t kind, const std::string& on,
                                     const std::string& right = "b",
                                     const std::string& left = "a") {
        return std::make_unique<TZDBAOJoin>(Leaf(left, "a"), Leaf(right, right.substr(0, 1)), kind,
                                            false, std::vector<std::string>{},
                                            on.empty() ? nullptr : Condition(on), context);
    }

    // The rows of x and y, sorted (the merge delivers in join-column order).
    std::vector<std::string> Pairs(TZDBAO& join) {
        auto items = Items(Column("x"), Column("y"));
        join.ApplySelectList(items, false);
        join.Open(false, nullptr, nullptr);
        std::vector<std::string> rows = Rows(join);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(AOJoinTest, EveryKindOnTheJoinColumn) {
    struct Case {
        uint8_t kind;
        const char* on;
        std::vector<std::string> rows;
    } cases[] = {
        {jkInner, "a.k = b.k", {"a1|b1", "a2|b2", "a2|b2'"}},
        {jkInner, "b.k = a.k", {"a1|b1", "a2|b2", "a2|b2'"}},
        {jkLeftOuter, "a.k = b.k", {"a1|b1", "a2|b2", "a2|b2'", "a3|NULL", "anull|NULL"}},
        {jkRightOuter, "a.k = b.k", {"NULL|b4", "NULL|bnull", "a1|b1", "a2|b2", "a2|b2'"}},
        {jkFullOuter,
         "a.k = b.k",
         {"NULL|b4", "NULL|bnull", "a1|b1", "a2|b2", "a2|b2'", "a3|NULL", "anull|NULL"}},
        // The rest of the ON condition decides among the pairs; an outer join keeps the rest.
        {jkInner, "a.k = b.k AND y <> 'b2'", {"a1|b1", "a2|b2'"}},
        {jkLeftOuter, "a.k = b.k AND y = 'b9'", {"a1|NULL", "a2|NULL", "a3|NULL", "anull|NULL"}},
        // A part on the inner side only filters that side before the join.
        {jkLeftOuter,
         "a.k = b.k AND b.k > 1",
         {"a1|NULL", "a2|b2", "a2|b2'", "a3|NULL", "anull|NULL"}},
        // No join column: every pair that satisfies ON.
        {jkInner, "a.k < b.k", {"a1|b2", "a1|b2'", "a1|b4", "a2|b4", "a3|b4"}},
        {jkCross, "", {}},
    };
    // Both inputs sorted in memory, both read through their indexes, one of each.
    const std::pair<const char*, const char*> inputs[] = {{"a", "b"}, {"ai", "bi"}, {"a", "bi"}};
    for (const auto& [left, right] : inputs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(left) + " " + right + " " + std::to_string(c.kind) + " " +
                         c.on);
            auto join = Join(c.kind, c.on, right, left);
            const std::vector<std::string> rows = Pairs(*join);
            if (c.kind == jkCross)
                EXPECT_EQ(rows.size(), 20u);
            else
                EXPECT_EQ(rows, c.rows);
        }
}

TEST_F(AOJoinTest, OuterJoinsWithAnEmptySide) {
    auto left = Join(jkLeftOuter, "a.k = empty.k", "empty");
    EXPECT_EQ(Pairs(*left),
              (std::vector<std::string>{"a1|NULL", "a2|NULL", "a3|NULL", "anull|NULL"}));
    auto inner = Join(jkInner, "a.k = empty.k", "empty");
    EXPECT_EQ(Pairs(*inner), std::vector<std::string>{});
    auto right = Join(jkRightOuter, "a.k = empty.k", "empty");
    EXPECT_EQ(Pairs(*right), std::vector<std::string>{});
}

TEST_F(AOJoinTest, UsingAndNaturalMatchTheNamedColumns) {
    for (bool natural : {false, true}) {
        SCOPED_TRACE(natural ? "NATURAL" : "USING");
        TZDBAOJoin join(Leaf("a"), Leaf("b"), jkInner, natural,
                        natural ? std::vector<std::string>{} : std::vector<std::string>{"k"},
                        nullptr, context);
        EXPECT_EQ(Pairs(join), (std::vector<std::string>{"a1|b1", "a2|b2", "a2|b2'"}));
    }
    EXPECT_EQ(ErrorCode([&] {
                  TZDBAOJoin join(Leaf("a"), Leaf("b"), jkInner, false, {"y"}, nullptr, context);
              }),
              10331);
}

TEST_F(AOJoinTest, WhereConditionsStayOffTheInnerSideOfAnOuterJoin) {
    auto join = Join(jkLeftOuter, "a.k = b.k");
    // y IS NULL must see the NULLs of the unmatched rows: it stays on the join.
    std::unique_ptr<TZDBExpression> onInner = Condition("y IS NULL");
    ASSERT_TRUE(join->PushCondition(onInner));
    std::unique_ptr<TZDBExpression> onPreserved = Condition("x <> 'a3'");
    ASSERT_TRUE(join->PushCondition(onPreserved));
    EXPECT_EQ(Pairs(*join), (std::vector<std::string>{"anull|NULL"}));
}

TEST_F(AOJoinTest, DistinctOverAJoinDropsRepeatedRows) {
    auto join = Join(jkInner, "a.k = b.k");
    auto items = Items(Column("x"), Column("k", "b"));
    join->ApplySelectList(items, true);
    join->Open(false, nullptr, nullptr);
    EXPECT_EQ(Rows(*join), (std::vector<std::string>{"a1|1", "a2|2"}));
}

TEST_F(AOJoinTest, OnPartsNoInputCanAnswer) {
    EXPECT_EQ(ErrorCode([&] { Join(jkInner, "a.k = b.k AND c.z = 1"); }), 20270);
}

} // namespace

namespace {

// BLOB values of a side sorted in memory (record copies) still read back from the result.
TEST_F(AOJoinTest, PicturesFromASideSortedInMemory) {
    MakeTable("p", {{"k", aftInteger}, {"pic", aftBlob}},
              {{"2", "picture two"}, {"1", "picture one"}, {"9", "picture nine"}});
    TZDBAOJoin join(Leaf("a"), Leaf("p"), jkInner, false, {"k"}, nullptr, context);
    auto items = Items(Column("x"), Column("pic"));
    join.ApplySelectList(items, false);
    join.Open(false, nullptr, nullptr);
    TZDBTable& result = *join.ResultTable();
    std::vector<std::string> rows;
    for (result.First(); !result.Eof(); result.Next())
        rows.push_back(result.FieldByName("x")->AsString() + "|" +
                       result.FieldByName("pic")->AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"a1|picture one", "a2|picture two"}));
}

} // namespace
