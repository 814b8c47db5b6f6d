// Grouping: groups by one or two columns (NULLs forming one group), aggregates per group and
// over the whole input (one row also when it is empty), HAVING, and the messages for columns
// that are not grouped.
#include "AOTestSupport.h"
#include "sql/operators/AOGroupBy.h"

namespace {

class AOGroupByTest : public AOTest {
protected:
    // In both tables the NULL k rows hold v 4 and NULL with w 1, k "a" holds v 1 and 3 with w 1
    // and 2, and k "b" holds v 2 and NULL with w 1.
    AOGroupByTest() {
        MakeTable("g", {{"k", aftString, 4}, {"v", aftInteger}, {"w", aftInteger}},
                  {{"a", "1", "1"},
                   {"b", "2", "1"},
                   {"a", "3", "2"},
                   {nullptr, "4", "1"},
                   {nullptr, nullptr, "1"},
                   {"b", nullptr, "1"}});
        MakeTable("none", {{"k", aftString, 4}, {"v", aftInteger}}, {});
        // The same rows with an index on k: the group reads them in its order.
        MakeTable("gi", {{"k", aftString, 4}, {"v", aftInteger}, {"w", aftInteger}},
                  {{"a", "1", "1"},
                   {"b", "2", "1"},
                   {"a", "3", "2"},
                   {nullptr, "4", "1"},
                   {nullptr, nullptr, "1"},
                   {"b", nullptr, "1"}},
                  {{"idxK", "k"}});
    }

    // The select list is applied before the HAVING condition is pushed, and the push must be
    // accepted before Open; the rows come back in group order, with the NULL group first.
    std::vector<std::string> Group(const std::string& table, std::vector<std::string> by,
                                   std::vector<TZDBSelectListItem> items,
                                   const std::string& having = "") {
        TZDBAOGroupBy group(Leaf(table), by, context);
        group.ApplySelectList(items, false);
        if (!having.empty()) {
            std::unique_ptr<TZDBExpression> condition = Condition(having);
            EXPECT_TRUE(group.PushCondition(condition));
        }
        group.Open(false, nullptr, nullptr);
        return Rows(group);
    }
};

TEST_F(AOGroupByTest, AggregatesPerGroupSortedInMemoryOrThroughAnIndex) {
    // The same rows grouped from the plain table and from the one read through its index give the
    // same rows.
    for (const char* table : {"g", "gi"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(
            Group(table, {"k"},
                  Items(Column("k"), Computed("COUNT(*)"), Computed("SUM(v)"), Computed("MAX(w)"))),
            (std::vector<std::string>{"NULL|2|4|1", "a|2|4|2", "b|2|2|1"}));
    }
    // Group "a" has v 1 and 3: COUNT 2, SUM 4, MIN 1, MAX 3, AVG 2. Group "b" counts two rows but
    // only one v, since COUNT(v) skips the NULL.
    EXPECT_EQ(
        Group("g", {"k"},
              Items(Column("k"), Computed("COUNT(*)"), Computed("COUNT(v)"), Computed("SUM(v)"),
                    Computed("MIN(v)"), Computed("MAX(v)"), Computed("AVG(v)"))),
        (std::vector<std::string>{"NULL|2|1|4|4|4|4", "a|2|2|4|1|3|2", "b|2|1|2|2|2|2"}));
    // The NULL k rows all have w 1, so they form one group of two; "a" splits into w 1 and w 2.
    EXPECT_EQ(Group("g", {"k", "w"}, Items(Column("k"), Column("w"), Computed("COUNT(*)"))),
              (std::vector<std::string>{"NULL|1|2", "a|1|1", "a|2|1", "b|1|2"}));
    // A group column inside an expression, and an aggregate over an expression.
    EXPECT_EQ(Group("g", {"k"}, Items(Computed("k || '!'"), Computed("SUM(v * 10)"))),
              (std::vector<std::string>{"!|40", "a!|40", "b!|20"}));
}

TEST_F(AOGroupByTest, WithoutGroupByTheInputIsOneGroupEvenWhenEmpty) {
    auto aggregates = [] {
        return Items(Computed("COUNT(*)"), Computed("COUNT(v)"), Computed("SUM(v)"),
                     Computed("MIN(v)"), Computed("MAX(v)"), Computed("AVG(v * 2)"));
    };
    // Six rows, four v values 1..4: SUM 10, and AVG(v * 2) is 20 / 4 = 5.
    EXPECT_EQ(Group("g", {}, aggregates()), (std::vector<std::string>{"6|4|10|1|4|5"}));
    // With no rows and no GROUP BY there is still one row, counts 0 and the rest NULL; with GROUP
    // BY there are no groups and so no rows.
    EXPECT_EQ(Group("none", {}, aggregates()),
              (std::vector<std::string>{"0|0|NULL|NULL|NULL|NULL"}));
    EXPECT_EQ(Group("none", {"k"}, Items(Column("k"), Computed("COUNT(*)"))),
              std::vector<std::string>{});
}

TEST_F(AOGroupByTest, HavingKeepsTheGroupsItHolds) {
    // Only "a" has two non-NULL v values.
    EXPECT_EQ(Group("g", {"k"}, Items(Column("k")), "COUNT(v) > 1"),
              (std::vector<std::string>{"a"}));
    // k >= 'a' is not true for the NULL group, and "a" has SUM(w) 1 + 2 = 3, so only "b" remains,
    // with SUM(v) 2.
    EXPECT_EQ(Group("g", {"k"}, Items(Column("k"), Computed("SUM(v)")), "k >= 'a' AND SUM(w) < 3"),
              (std::vector<std::string>{"b|2"}));
}

TEST_F(AOGroupByTest, ColumnsThatAreNotGrouped) {
    struct Case {
        const char* what;
        std::function<void()> run;
        int32_t code;
    } cases[] = {
        {"unknown GROUP BY column", [&] { Group("g", {"nosuch"}, Items(Column("k"))); }, 20245},
        {"plain column", [&] { Group("g", {"k"}, Items(Column("v"))); }, 20250},
        {"plain column without GROUP BY",
         [&] { Group("g", {}, Items(Column("k"), Computed("COUNT(*)"))); }, 20250},
        {"expression", [&] { Group("g", {"k"}, Items(Computed("v + SUM(w)", "x"))); }, 20251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // ErrorCode runs the case and returns the code of the error it raises; each case must
        // raise the code listed with it.
        EXPECT_EQ(ErrorCode(c.run), c.code);
    }
}

} // namespace
