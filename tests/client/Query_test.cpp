// The query component on a real database file: results opened as datasets (read-only copies,
// or the base table when a live result is asked for), parameters bound by name, ExecSQL and
// RowsAffected, Refresh, and the refusals with their codes.
#include "client/Query.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "platform/db/Field.h"
#include "sql/SqlTestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The table's rows are inserted with a in the order 2, 1, 3, so the ORDER BY cases are meaningful.
class QueryTest : public ::testing::Test {
protected:
    QueryTest() {
        db.MakeTable("t (a INTEGER, b STRING(10))", {"2|y", "1|x", "3|z"});
        query.SetDatabaseName(TSqlTestDatabase::Name);
    }

    std::vector<std::string> Column(TDataSet& data, const char* name) {
        std::vector<std::string> values;
        for (data.First(); !data.Eof(); data.Next())
            values.push_back(data.FieldByName(name)->AsString());
        return values;
    }
    // A call that throws nothing yields {"no error", 0}, so an expected refusal that never happens
    // fails visibly.
    static std::pair<std::string, int32_t> ErrorOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const EZDBException& error) {
            return {error.Message(), error.NativeError()};
        }
        return {"no error", 0};
    }

    TSqlTestDatabase db;
    TZDBQuery query;
};

TEST_F(QueryTest, ASelectOpensAsAReadOnlyCopyOrLiveOnTheBaseTable) {
    query.SetSQL("SELECT * FROM t ORDER BY a");
    query.Open();
    EXPECT_EQ(Column(query, "b"), (std::vector<std::string>{"x", "y", "z"}));
    // A plain SELECT opens as a read-only result, and its RowsAffected is 0.
    EXPECT_TRUE(query.ReadOnly());
    EXPECT_EQ(query.RowsAffected(), 0);
    query.Close();
    EXPECT_FALSE(query.Prepared()) << "closing unprepares";

    // With RequestLive the result edits the base table. The first row with a > 1 is the one
    // holding "y", and the later ordered read shows it as "changed".
    query.SetRequestLive(true);
    query.SetSQL("SELECT * FROM t WHERE a > 1");
    query.Open();
    EXPECT_FALSE(query.ReadOnly());
    query.First();
    query.Edit();
    query.FieldByName("b")->SetAsString("changed");
    query.Post();
    query.Close();

    query.SetRequestLive(false);
    query.SetSQL("SELECT b FROM t ORDER BY a");
    query.Open();
    EXPECT_EQ(Column(query, "b"), (std::vector<std::string>{"x", "changed", "z"}));
}

TEST_F(QueryTest, ParametersAreParsedFromTheTextAndBoundByName) {
    query.SetSQL("SELECT b FROM t WHERE a = :a OR b = :b ORDER BY a");
    ASSERT_EQ(query.Params().Count(), 2);
    query.ParamByName("a").SetValue(TVariant(int32_t{3}));
    // The quoted text is bound as a value and never spliced into the statement, so only the row
    // with a = 3 matches.
    query.ParamByName("b").SetValue(TVariant(std::string("x' OR 'a' = 'a")));
    query.Open();
    EXPECT_EQ(Column(query, "b"), std::vector<std::string>{"z"}) << "a value is never SQL text";

    query.SetSQL("SELECT b FROM t WHERE a = :a");
    ASSERT_EQ(query.Params().Count(), 1);
    // A new text that reuses a parameter name keeps that parameter's value.
    EXPECT_EQ(query.ParamByName("a").AsInteger(), 3) << "values of the same name carry over";
    query.Open();
    EXPECT_EQ(Column(query, "b"), std::vector<std::string>{"z"});

    query.SetSQL("SELECT b FROM t WHERE b <> \":\"");
    // The colon inside double quotes is not a parameter, and b <> ":" matches all three rows.
    EXPECT_EQ(query.Params().Count(), 0) << "a colon between double quotes is text";
    query.Open();
    EXPECT_EQ(Column(query, "b").size(), 3u);
}

TEST_F(QueryTest, TheSameTextLeavesAnOpenQueryOpenAndRefreshRunsItAgain) {
    query.SetSQL("SELECT * FROM t");
    query.Open();
    // Setting the identical text leaves the open query untouched.
    query.SetSQL("SELECT * FROM t");
    EXPECT_TRUE(query.Active());

    TZDBTable table(nullptr);
    table.SetDatabaseName(TSqlTestDatabase::Name);
    table.SetTableName("t");
    table.Open();
    table.Append();
    table.FieldByName("a")->SetAsInteger(4);
    table.Post();
    // The read-only result is a copy, so the appended row shows only after Refresh runs the
    // statement again.
    EXPECT_EQ(Column(query, "a").size(), 3u) << "a read-only result is a copy";
    query.Refresh();
    EXPECT_EQ(Column(query, "a").size(), 4u);

    query.SetSQL("SELECT a FROM t WHERE a = 4");
    EXPECT_FALSE(query.Active()) << "another text closes the query";
}

TEST_F(QueryTest, ExecSqlKeepsItsRowCountAfterUnpreparing) {
    // -1 marks that nothing has been executed yet.
    EXPECT_EQ(query.RowsAffected(), -1);
    query.SetSQL("SELECT * FROM t");
    // ExecSQL runs the statement without leaving the query active or prepared, but its row count
    // stays readable.
    query.ExecSQL();
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(query.Prepared());
    EXPECT_EQ(query.RowsAffected(), 0);
}

TEST_F(QueryTest, RefusalsAndEngineErrorsLeaveTheQueryClosed) {
    const std::pair<std::string, int32_t> noStatement{
        "No SQL statement available - Native error: 30142", 30142};
    query.SetSQL("x");
    // The same message comes with 30142 from Open on an unusable text, and with 20034 from ExecSQL
    // on an empty one.
    EXPECT_EQ(ErrorOf([&] { query.Open(); }), noStatement);
    query.SetSQL("");
    EXPECT_EQ(
        ErrorOf([&] { query.ExecSQL(); }),
        std::make_pair(std::string("No SQL statement available - Native error: 20034"), 20034));

    query.SetSQL("SELECT * FROM nosuch");
    // For an unknown table only a non-zero native code is required.
    EXPECT_NE(ErrorOf([&] { query.Open(); }).second, 0);
    EXPECT_FALSE(query.Active());

    query.SetSQL("SELECT * FROM t");
    query.Open();
    // Prepare is refused on an open query, which stays active.
    EXPECT_EQ(
        ErrorOf([&] { query.Prepare(); }),
        std::make_pair(
            std::string("Cannot perform this operation on an open dataset - Native error: 30141"),
            30141));
    EXPECT_TRUE(query.Active());
}

} // namespace
