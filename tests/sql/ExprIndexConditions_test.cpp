// The index conditions a filter names for a scan: which index, operator, key columns and key.
#include "ExprTestSupport.h"
#include "engine/tables/IndexDefs.h"
#include "engine/tables/ScanSearchCondition.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ExprIndexConditions : public ::testing::Test {
protected:
    void SetUp() override {
        SetUserLocale("cs_CZ");
        auto add = [this](int32_t id, std::vector<std::string> columns,
                          std::vector<std::string> directions, std::vector<std::string> cases) {
            TZDBIndexDef& index = indexes.AddIndexDef();
            index.Name = "i" + std::to_string(id);
            index.ObjectID = id;
            index.SetColumns(columns, directions, cases);
            return &index;
        };
        add(1, {"cislo"}, {"ASC"}, {"CASE"});
        add(2, {"jmeno"}, {"DESC"}, {"CASE"});
        add(3, {"hex"}, {"ASC"}, {"NO_CASE"});
        add(4, {"cislo", "hex", "jmeno"}, {"ASC", "ASC", "ASC"}, {"CASE", "CASE", "CASE"});
        TZDBIndexDef* temporary = add(5, {"cena"}, {"ASC"}, {"CASE"});
        temporary->Temporary = true;
        temporary->SessionID = 9;
    }
    void TearDown() override { SetUserLocale(""); }

    // Each condition as "index:operator/columns" with "p" for a partial key and the key's
    // first value (or NULL).
    std::string Conditions(const std::string& text, int32_t session = 3,
                           bool caseInsensitive = false) {
        TZDBFieldDefsScope scope(fields);
        TZDBExpression expression;
        expression.ParseFilter(scope, text, caseInsensitive, false);
        std::vector<TZDBScanSearchCondition> out;
        expression.DeriveIndexConditions(fields, indexes, session, out);
        std::string described;
        for (const TZDBScanSearchCondition& c : out) {
            const TZDBIndexDef* index = indexes.FindIndex("i" + std::to_string(c.IndexID));
            const int32_t first = fields.IndexOfName(index->GetColumn(0).FieldName);
            described +=
                (described.empty() ? "" : " ") + std::to_string(c.IndexID) + ":" +
                std::to_string(c.Operator) + "/" + std::to_string(c.KeyFieldCount) +
                (c.PartialKey ? "p" : "") + "=" +
                DescribeValue(ReadFieldValue(fields.GetFieldDef(first), first, c.KeyBuffer.data()));
        }
        return described;
    }

    TZDBFieldDefs fields = ExprTestFields();
    TZDBIndexDefs indexes;
};

TEST_F(ExprIndexConditions, ComparisonsOfIndexedFieldsWithConstantsBecomeRanges) {
    const struct {
        const char* text;
        const char* conditions;
    } cases[] = {
        // Operators: 1 equal, 2 less, 3 greater, 4 less or equal, 5 greater or equal.
        {"cislo = 5", "1:1/1=5 4:1/1=5"},
        {"cislo > 5", "1:3/1=5 4:3/1=5"},
        {"5 > cislo", "1:2/1=5 4:2/1=5"},
        {"cislo <= 5 AND cena > 1", "1:4/1=5 4:4/1=5"},
        {"cislo <> 5", ""},
        {"cislo = 5 OR cislo = 6", ""},
        {"cislo + 0 = 5", ""},
        {"cislo = 5.5", ""}, // the field cannot hold the key
        {"cislo IS NULL", "1:1/1=NULL 4:1/1=NULL"},
        {"cislo IS NOT NULL", "1:3/1=NULL 4:3/1=NULL"},
        // A descending column turns the bounds round.
        {"jmeno > 'b'", "2:2/1=b"},
        {"jmeno <= 'b'", "2:5/1=b"},
        {"jmeno IS NOT NULL", "2:2/1=NULL"},
        // "=" on the leading columns extends over the next ones.
        {"hex = 'A1' AND cislo = 5 AND jmeno = 'x'", "1:1/1=5 2:1/1=x 3:1/1=A1 4:1/3=5"},
        {"cislo = 5 AND hex IS NULL", "1:1/1=5 3:1/1=NULL 4:1/2=5"},
        {"cislo = 5 AND hex > 'a'", "1:1/1=5 4:1/1=5"},
        {"cislo > 5 AND hex = 'a'", "1:3/1=5 3:1/1=a 4:3/1=5"},
        // Text compares as the column does; a column without case serves "=" with case too.
        {"hex = 'a1'", "3:1/1=a1"},
        {"hex > 'a1'", ""},
        {"UPPER(hex) > 'A1'", "3:3/1=A1"},
        {"LOWER(hex) = 'a1'", "3:1/1=a1"},
        {"UPPER(hex) = 'a1'", ""},
        // A prefix (LIKE 'ab%', or a partial filter value) is an equal partial key.
        {"jmeno LIKE 'ab%'", "2:1/1p=ab"},
        {"jmeno LIKE 'ab%' AND cislo = 1 AND hex = 'c'", "1:1/1=1 2:1/1p=ab 3:1/1=c 4:1/3p=1"},
        {"cena = 1", ""}, // another session's temporary index
    };
    for (const auto& c : cases)
        EXPECT_EQ(Conditions(c.text), c.conditions) << c.text;
    // A key no shorter than the field would be cut.
    EXPECT_EQ(Conditions("jmeno = '" + std::string(40, 'x') + "'"), "");
    EXPECT_EQ(Conditions("cena = 1", 9), "5:1/1=1");
    EXPECT_EQ(Conditions("hex > 'a1'", 3, true), "3:3/1=a1");
    EXPECT_EQ(Conditions("jmeno = 'x'", 3, true), "");
}

TEST_F(ExprIndexConditions, EqualRangesNameTheNodesTheyAnswer) {
    // Per condition: the index and how many of the top-level operands its range answers.
    auto answers = [&](const std::string& text) {
        TZDBFieldDefsScope scope(fields);
        TZDBExpression expression;
        expression.ParseFilter(scope, text, false, false);
        std::vector<TZDBScanSearchCondition> out;
        expression.DeriveIndexConditions(fields, indexes, 3, out);
        std::string described;
        for (const TZDBScanSearchCondition& c : out) {
            for (const void* node : c.Answers) {
                const bool operand =
                    node == expression.Root() ||
                    std::any_of(expression.Root()->Children.begin(),
                                expression.Root()->Children.end(),
                                [node](const auto& child) { return child.get() == node; });
                EXPECT_TRUE(operand) << text;
            }
            described += (described.empty() ? "" : " ") + std::to_string(c.IndexID) + ":" +
                         std::to_string(c.Answers.size());
        }
        return described;
    };
    EXPECT_EQ(answers("cislo = 5"), "1:1 4:1");
    EXPECT_EQ(answers("cislo > 5"), "1:0 4:0"); // a range may hold NULLs the node rejects
    EXPECT_EQ(answers("cislo IS NULL"), "1:1 4:1");
    EXPECT_EQ(answers("cislo = 5 AND hex = 'a' AND jmeno = 'b'"), "1:1 2:1 3:0 4:3");
    EXPECT_EQ(answers("UPPER(hex) = 'A'"), "3:0");
    EXPECT_EQ(answers("jmeno LIKE 'ab%'"), "2:0");
    EXPECT_EQ(answers("cislo = 5 OR cislo = 6"), "");

    // A record the range gave is tested on the other operands only.
    TZDBFieldDefsScope scope(fields);
    TZDBExpression expression;
    expression.ParseFilter(scope, "cislo = 5 AND hex = 'b'", false, false);
    const std::vector<uint8_t> record = ExprTestRecord(fields, {6, "x", "b", {}});
    expression.SetRecordBuffer(record.data());
    EXPECT_FALSE(expression.GetBooleanValue());
    EXPECT_TRUE(expression.GetBooleanValueWithout({&expression.Root()->Child(0)}));
    EXPECT_FALSE(expression.GetBooleanValueWithout({&expression.Root()->Child(1)}));
    EXPECT_TRUE(expression.GetBooleanValueWithout({expression.Root()}));
}

} // namespace
