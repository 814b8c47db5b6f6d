// UNION, INTERSECT and EXCEPT with and without ALL: repeated rows, NULLs (two NULLs equal),
// columns paired by position or by name, types of the two sides, and columns that cannot be
// compared.
#include "AOTestSupport.h"
#include "sql/operators/AOUnion.h"

#include <algorithm>

namespace {

class AOUnionTest : public AOTest {
protected:
    AOUnionTest() {
        MakeTable("a", {{"k", aftInteger}, {"s", aftString, 4}, {"pic", aftBlob}},
                  {{"1", "x", "p"}, {"2", "y"}, {"2", "y"}, {nullptr, "n"}, {"3", nullptr}});
        MakeTable("b", {{"s", aftString, 8}, {"k", aftLargeint}},
                  {{"y", "2"}, {"n", nullptr}, {"zz", "4"}, {"y", "2"}});
    }

    std::vector<std::string> Combine(uint8_t kind, bool all, bool corresponding = true,
                                     const std::vector<std::string>& names = {"k", "s"}) {
        auto left = Leaf("a");
        auto right = Leaf("b");
        auto leftItems = Items(Column("k"), Column("s"));
        if (!corresponding) left->ApplySelectList(leftItems, false);
        TZDBAOUnion set(std::move(left), std::move(right), kind, all, corresponding, names,
                        context);
        set.Open(false, nullptr, nullptr);
        std::vector<std::string> rows = Rows(set);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

TEST_F(AOUnionTest, EveryKindWithAndWithoutAll) {
    struct Case {
        uint8_t kind;
        bool all;
        std::vector<std::string> rows;
    } cases[] = {
        {ukUnion, true, {"1|x", "2|y", "2|y", "2|y", "2|y", "3|NULL", "4|zz", "NULL|n", "NULL|n"}},
        {ukUnion, false, {"1|x", "2|y", "3|NULL", "4|zz", "NULL|n"}},
        {ukIntersect, false, {"2|y", "NULL|n"}},
        {ukIntersect, true, {"2|y", "2|y", "NULL|n"}},
        {ukExcept, false, {"1|x", "3|NULL"}},
        {ukExcept, true, {"1|x", "3|NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.all ? " ALL" : ""));
        EXPECT_EQ(Combine(c.kind, c.all), c.rows);
    }
}

TEST_F(AOUnionTest, ColumnsPairedByNameOrByPosition) {
    // CORRESPONDING without a list: the left's columns that the right has, in the left's order.
    EXPECT_EQ(Combine(ukIntersect, false, true, {}), (std::vector<std::string>{"2|y", "NULL|n"}));
    // BY a list: in the list's order.
    EXPECT_EQ(Combine(ukExcept, false, true, {"s"}), (std::vector<std::string>{"NULL", "x"}));
    // By position: k pairs with s, s with k; the right's texts do not fit INTEGER.
    EXPECT_NE(ErrorCode([&] { Combine(ukUnion, true, false, {}); }), 0);
}

TEST_F(AOUnionTest, ColumnsThatCannotBeCompared) {
    auto combine = [&](uint8_t kind, bool all) {
        auto left = Leaf("a");
        auto right = Leaf("a", "a2");
        TZDBAOUnion set(std::move(left), std::move(right), kind, all, true, {"k", "pic"}, context);
        set.Open(false, nullptr, nullptr);
        return Rows(set).size();
    };
    EXPECT_EQ(combine(ukUnion, true), 10u) << "UNION ALL keeps every pair";
    std::string message;
    for (uint8_t kind : {ukUnion, ukIntersect, ukExcept}) {
        EXPECT_EQ(ErrorCode([&] { combine(kind, false); }, &message), 10341);
        EXPECT_EQ(message.rfind("Column 'pic' cannot be compared", 0), 0u) << message;
    }
    EXPECT_EQ(ErrorCode([&] { combine(ukIntersect, true); }), 10341);
}

TEST_F(AOUnionTest, NoPairAtAll) {
    std::string message;
    EXPECT_EQ(ErrorCode([&] { Combine(ukUnion, false, true, {"nosuch"}); }, &message), 10339);
    EXPECT_EQ(message.rfind("Empty field list, item count = 0", 0), 0u) << message;
}

} // namespace
