/*
 * Checks the SQL expression engine from the outside: filters and value texts evaluated against one
 * record, parse error messages, text field defaults, aggregates fed row by row, ROWNUM, key
 * conditions and tree merging, and the types and sizes of results. The fixture sets the cs_CZ user
 * locale for each test, which is why fractional results read with a decimal comma, such as 2,35.
 * Tests outside the fixture set and clear the locale themselves. Aggregate drives an expression in
 * a fixed order: parse, BindToCursor, Prepare, ResetAggregates, then SetRecordBuffer and
 * Accumulate for each row, then GetValue.
 */
#include "ExprTestSupport.h"
#include "sql/ScanFilter.h"

#include <gtest/gtest.h>

namespace {

// One case: the expression text, the record it runs against, and the text the result must equal.
struct EvalCase {
    const char* text;
    TExprRow row;
    const char* expected;
};

// The fixture for the evaluation tests; all its cases run with the locale set in SetUp.
class ExprEvaluate : public ::testing::Test {
protected:
    void SetUp() override { SetUserLocale("cs_CZ"); }
    // Clearing the locale keeps later tests from inheriting cs_CZ.
    void TearDown() override { SetUserLocale(""); }

    // Both flags go unchanged to every case in the list. The streamed text names the failing case,
    // because one list holds many expressions.
    void Check(std::initializer_list<EvalCase> cases, bool caseInsensitive = false,
               bool partial = false) {
        for (const EvalCase& c : cases)
            EXPECT_EQ(EvaluateText(c.text, c.row, caseInsensitive, partial), c.expected) << c.text;
    }
};

// The fields of a row are filled in the order cislo, jmeno, hex, cena, as the expectations below
// show (cislo = 5, jmeno = 'Long Sword', hex = 'A1', cena = 12.5).
const TExprRow kSword{5, "Long Sword", "A1", 12.5};
// A default-built row leaves every field NULL, as cases such as "cislo + 1" giving NULL show.
const TExprRow kNulls{};

// A comparison with a NULL on a number side is false in both directions. A text NULL sorts below
// any text, so "<>" and "<" are true for it. Without the case flag, "=" keeps trailing blanks and
// letter case significant.
TEST_F(ExprEvaluate, ComparisonsAndTheirNullModes) {
    Check({
        {"cislo = 5", kSword, "true"},
        {"cislo = 5", kNulls, "false"},
        {"cislo <> 5", kNulls, "false"}, // strict with a number: any NULL is false
        {"hex = \"A1\"", kNulls, "false"},
        {"hex <> \"A1\"", kNulls, "true"}, // not strict with text: NULL is less
        {"hex < 'A1'", kNulls, "true"},
        {"hex = NULL", kNulls, "true"},
        {"hex = NULL", kSword, "false"},
        {"5 < cislo", kSword, "false"},
        {"5 <= cislo", kSword, "true"},
        {"cislo >= 5 AND cislo <= 5", kSword, "true"},
        {"'abc ' = 'abc'", kSword, "false"},
        {"'ABC' = 'abc'", kSword, "false"},
        {"cena > 12", kSword, "true"},
        {"cena = 12.5", kSword, "true"},
        {"jmeno = 'Long Sword'", kSword, "true"},
        {"wjmeno = 'Long Sword'", kSword, "true"},
        {"jmeno > 'Long'", kSword, "true"},
        {"jmeno = 5", kSword, "false"}, // the number is compared as a text
    });
}

// IN with a NULL operand yields NULL, and the usual AND/OR rules decide the result: NULL AND FALSE
// is false and NULL OR TRUE is true. An unknown word after IS is an error.
TEST_F(ExprEvaluate, ThreeValuedLogic) {
    Check({
        {"cislo = 1 AND hex IS NULL", kNulls, "false"},
        {"NOT (cislo = 1)", kNulls, "true"}, // strict comparisons are never NULL
        {"cislo IS NULL AND TRUE", kNulls, "true"},
        {"cislo IN (1, 2) AND FALSE", kNulls, "false"},
        {"cislo IN (1, 2) AND TRUE", kNulls, "NULL"},
        {"cislo IN (1, 2) OR TRUE", kNulls, "true"},
        {"cislo IN (1, 2) OR FALSE", kNulls, "NULL"},
        {"NOT cislo IN (1, 2)", kNulls, "NULL"},
        {"cislo IN (1, 2) IS UNKNOWN", kNulls, "true"},
        {"cislo IN (1, 2) IS NOT UNKNOWN", kNulls, "false"},
        {"cislo = 5 IS TRUE", kSword, "true"},
        {"cislo = 5 IS FALSE", kSword, "false"},
        {"cislo = 5 IS NOT TRUE", kSword, "false"},
        {"cislo = 5 IS NOT FALSE", kSword, "true"},
        {"cislo = 5 IS MAYBE", kSword, "E30065"},
    });
}

// ESCAPE takes exactly one character: with "!!" the case fails with E20294. A NULL pattern makes
// LIKE NULL, while a NULL left side matches '%'.
TEST_F(ExprEvaluate, LikeInAndBetween) {
    Check({
        {"LOWER(jmeno) LIKE '%sword%'", kSword, "true"},
        {"LOWER(jmeno) LIKE '%sword%'", kNulls, "false"},
        {"jmeno LIKE '%'", TExprRow{1, "x", nullptr, {}}, "true"},
        {"hex LIKE '%'", kNulls, "true"}, // NULL is matched as an empty text
        {"'abc' LIKE 'a_c'", kSword, "true"},
        {"'ac' LIKE 'a_c'", kSword, "false"},
        {"'' LIKE '%%'", kSword, "true"},
        {"'a%c' LIKE 'a!%c' ESCAPE '!'", kSword, "true"},
        {"'abc' LIKE 'a!%c' ESCAPE '!'", kSword, "false"},
        {"'abc' LIKE 'a' ESCAPE '!!'", kSword, "E20294"},
        {"'abc' LIKE 'a' ESCAPE '\xda'", kSword, "E20294"}, // not UTF-8
        {"'abc' NOT LIKE 'ab%'", kSword, "false"},
        {"jmeno LIKE 'Long%'", kSword, "true"},
        {"jmeno LIKE 'long%'", kSword, "false"},
        {"jmeno NOT LIKE 'Short%'", kNulls, "true"},
        {"'x' LIKE NULL", kSword, "NULL"},
        {"cislo LIKE '5'", kSword, "E30120"},
        {"wjmeno LIKE '%Sw_rd'", kSword, "true"},
        {"'ab' IN ('AB', 'cd')", kSword, "true"},
        {"'ab' = 'AB'", kSword, "false"},
        {"cislo IN (4, 5)", kSword, "true"},
        {"cislo NOT IN (4, 5)", kSword, "false"},
        {"cislo IN (NULL, 4)", kSword, "false"},
        {"cislo BETWEEN 1 AND 5", kSword, "true"},
        {"cislo BETWEEN 6 AND 9", kSword, "false"},
        {"cislo NOT BETWEEN 6 AND 9", kSword, "true"},
        {"cislo BETWEEN NULL AND 9", kSword, "NULL"},
        {"'b' BETWEEN 'A' AND 'C'", kSword, "true"},
    });
}

// 2147483647 + 1 widens to 2147483648, but one past the 64-bit maximum is an error. ROUND with no
// mode sends halves to the even neighbour (2.5 to 2, 3.5 to 4), and the named modes fix the
// direction for -2.5 and -2.1.
TEST_F(ExprEvaluate, ArithmeticAndMath) {
    Check({
        {"cislo + 1", kSword, "6"},
        {"cislo - 2 + 10", kSword, "13"},
        {"cislo * 2 / 5", kSword, "2"},
        {"-cislo", kSword, "-5"},
        {"cislo + 1", kNulls, "NULL"},
        {"2147483647 + 1", kSword, "2147483648"},
        {"9223372036854775807 + 1", kSword, "E30125"},
        {"3000000000 + 0", kSword, "3000000000"},
        {"ABS(-3)", kSword, "3"},
        {"CEIL(1.2)", kSword, "2"},
        {"FLOOR(-1.2)", kSword, "-2"},
        {"SIGN(-7)", kSword, "-1"},
        {"SQR(3)", kSword, "9"},
        {"SQRT(16)", kSword, "4"},
        {"POWER(2, 10)", kSword, "1024"},
        {"POWER(2 10)", kSword, "E20286"},
        {"ROUND(2.5)", kSword, "2"},
        {"ROUND(3.5)", kSword, "4"},
        {"ROUND(2.345, 2)", kSword, "2,35"},
        {"ROUND(-2.5, 0, HALFUP)", kSword, "-3"},
        {"ROUND(-2.5, 0, HALFDOWN)", kSword, "-2"},
        {"ROUND(-2.5, 0, HALFPOS)", kSword, "-2"},
        {"ROUND(-2.5, 0, HALFNEG)", kSword, "-3"},
        {"ROUND(2.1, 0, RNDUP)", kSword, "3"},
        {"ROUND(-2.1, 0, RNDDOWN)", kSword, "-2"},
        {"ROUND(-2.1, 0, RNDNEG)", kSword, "-3"},
        {"ROUND(2.1, 0, RNDPOS)", kSword, "3"},
        {"RAND(1)", kSword, "0"},
        {"ABS('x')", kSword, "E20277"}, // a text is no numeric argument
        {"ABS(hex)", kSword, "E30132"},
    });
}

// SUBSTRING counts from 1, so 'abcdef' from 3 is "cdef", and POS or POSITION gives 0 when the text
// is absent. LENGTH of a NULL is 0, while UPPER of a NULL stays NULL. A number given to a string
// function or to || is used as text.
TEST_F(ExprEvaluate, StringFunctions) {
    Check({
        {"SUBSTRING('abcdef', 3)", kSword, "cdef"},
        {"SUBSTRING('abcdef', 2, 3)", kSword, "bcd"},
        {"SUBSTRING('abcdef' FROM 2 FOR 2)", kSword, "bc"},
        {"POS('c', 'abc')", kSword, "3"},
        {"POSITION('x' IN 'abc')", kSword, "0"},
        {"LENGTH(jmeno)", kSword, "10"},
        {"LENGTH(jmeno)", kNulls, "0"},
        {"UPPER(jmeno)", kSword, "LONG SWORD"},
        {"LOWER('ŽLUŤOUČKÝ')", kSword, "žluťoučký"},
        {"UPPER(wjmeno)", kSword, "LONG SWORD"},
        {"TRIM('  a b  ')", kSword, "a b"},
        {"LTRIM('  a ')", kSword, "a "},
        {"RTRIM('  a ')", kSword, "  a"},
        {"'a' || 5", kSword, "a5"},
        {"hex || '-' || jmeno", kSword, "A1-Long Sword"},
        {"UPPER(cislo)", kSword, "5"},
        {"UPPER(hex)", kNulls, "NULL"},
        {"CAST(12345 AS VARCHAR(3))", kSword, "123"},
        {"CAST('42' AS INTEGER) + 1", kSword, "43"},
        {"CAST(1 AS NOSUCH)", kSword, "E30077"},
        {"MIMETOBIN('SGVsbG8=')", kSword, "Hello"},
        {"UPPER(,)", kSword, "E20278"},
        {"SUBSTRING(, 1)", kSword, "E20278"},
        {"CAST(AS INTEGER)", kSword, "E20277"},
    });
}

// A simple CASE matches a NULL subject with WHEN NULL and compares text without case ('a1' matches
// "A1"). With no branch taken and no ELSE, the result is NULL. Each kind of malformed CASE has its
// own error number.
TEST_F(ExprEvaluate, CaseAndCoalesce) {
    Check({
        {"CASE cislo WHEN 4 THEN 'four' WHEN 5 THEN 'five' END", kSword, "five"},
        {"CASE cislo WHEN 4 THEN 'four' ELSE 'other' END", kSword, "other"},
        {"CASE cislo WHEN 4 THEN 'four' END", kSword, "NULL"},
        {"CASE WHEN cislo > 3 THEN 'big' ELSE 'small' END", kSword, "big"},
        // A NULL condition is not true: the next WHEN is tried.
        {"CASE WHEN cislo IN (1) THEN 'one' WHEN TRUE THEN 'next' END", kNulls, "next"},
        {"CASE cislo WHEN NULL THEN 'null' ELSE 'x' END", kNulls, "null"},
        {"CASE hex WHEN 'a1' THEN 'ignores case' END", kSword, "ignores case"},
        {"COALESCE(hex, jmeno, 'none')", kNulls, "none"},
        {"COALESCE(hex, 'none')", kSword, "A1"},
        {"COALESCE()", kSword, "E20276"},
        {"CASE WHEN THEN 1 END", kSword, "E20281"},
        {"CASE cislo 4 THEN 1 END", kSword, "E30065"},
        {"CASE cislo WHEN 4 THEN 1 ELSE END", kSword, "E20282"},
        {"CASE AND WHEN 4 THEN 1 END", kSword, "E20279"},
        {"CASE cislo WHEN THEN 1 END", kSword, "E20280"},
    });
}

// A DATE literal needs two-digit parts and a real calendar day: 2023-02-29 fails because 2023 is
// no leap year. The date format argument must be a text constant, so a number or a field gives
// E20284.
TEST_F(ExprEvaluate, DatesAndTimes) {
    Check({
        {"DATE '2024-02-29' = TODATE('29.02.2024', 'DD.MM.YYYY')", kSword, "true"},
        {"EXTRACT(YEAR FROM DATE '2024-02-29')", kSword, "2024"},
        {"EXTRACT(MONTH FROM TIMESTAMP '2024-02-29 10:20:30')", kSword, "2"},
        {"EXTRACT(SECOND FROM TIME '10:20:30')", kSword, "30"},
        {"TOSTRING(DATE '2024-02-29', 'YYYY/MM/DD')", kSword, "2024/02/29"},
        {"DATE '2024-2-29' IS NULL", kSword, "E30065"},
        {"DATE '2023-02-29' IS NULL", kSword, "E30065"},
        {"DATE 5", kSword, "E20283"},
        {"TIME 5", kSword, "E20285"},
        {"TIMESTAMP 5", kSword, "E20287"},
        {"CURRENT_DATE > DATE '2000-01-01'", kSword, "true"},
        {"TODATE('1.1.2024', 5)", kSword, "E20284"},
        {"TOSTRING(DATE '2024-01-01', jmeno)", kSword, "E20284"},
    });
}

// The first call sets the case flag, so "=", IN and LIKE ignore case.
TEST_F(ExprEvaluate, FiltersIgnoreCaseAndComparePrefixes) {
    Check({{"jmeno = 'long sword'", kSword, "true"},
           {"hex IN ('a1')", kSword, "true"},
           {"jmeno LIKE '%SWORD'", kSword, "true"}},
          true, false);
    // With the partial flag, a trailing '*' makes "=" a prefix test: 'Long*' matches "Long Sword"
    // and 'Lang*' does not. 'Long' alone still needs the whole text to match.
    Check({{"jmeno = 'Long*'", kSword, "true"},
           {"jmeno = 'Lang*'", kSword, "false"},
           {"jmeno = 'Long'", kSword, "false"}},
          false, true);
    // Without the partial flag, '*' is an ordinary character and 'Long*' no longer matches.
    Check({{"jmeno = 'Long*'", kSword, "false"}}, false, false);
}

// Positions count columns from 1: in "cislo = 1 cislo" the second cislo starts at column 11, and
// in "UPPER(,)" the comma is column 7.
TEST_F(ExprEvaluate, ParseErrorsNameTheTokenAndItsPlace) {
    const TZDBFieldDefs fields = ExprTestFields();
    TZDBFieldDefsScope scope(fields);
    // Only engine exceptions are caught. Any other exception leaves the lambda and fails the test,
    // and a text that parses gives "no error".
    auto message = [&](const std::string& text) {
        try {
            TZDBExpression expression;
            expression.ParseFilter(scope, text, false, false);
        } catch (const EZDBException& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message("cislo = 1 AND"),
              "Boolean expression expected, but '' found at line 1, column 11 - Native error: "
              "30066");
    EXPECT_EQ(message("cislo = = 1"),
              "Unexpected token '=' found at line 1, column 7 - Native error: 30064");
    EXPECT_EQ(message("(cislo = 1 OR cislo = 2 jmeno)"),
              "Token ')' expected, but 'jmeno' found at line 1, column 25 - Native error: 30065");
    EXPECT_EQ(message("nosuch = 1"), "Field 'nosuch' not found - Native error: 30115");
    EXPECT_EQ(message("jm\xda\xf2 = 1"), "Field 'jm\xda\xf2' not found - Native error: 30115");
    EXPECT_EQ(message("CAST(1 AS \xda)"),
              "Cannot convert an expression to specified type: 'Unknown' - Native error: 30077");
    EXPECT_EQ(message("   "), "Blank SQL command - Native error: 30119");
    EXPECT_EQ(message("cislo = 1 cislo"),
              "Unexpected token 'cislo' found at line 1, column 11 - Native error: 30064");
    EXPECT_EQ(message("SUM(cena cena)"), "Token ')' expected, but 'cena' found at line 1, "
                                         "column 10 - Native error: 30065");
    EXPECT_EQ(message("UPPER(,)"), "String argument expected for function 'UPPER', but ',' found "
                                   "at line 1, column 7 - Native error: 20278");
    EXPECT_EQ(message("EXISTS (SELECT 1)"),
              "A subquery needs a statement, but none is given at line 1, column 9 - Native "
              "error: 30498");
}

} // namespace

namespace {

// Whether a string field's default becomes an evaluated expression depends on the text. Constant
// expressions such as "1+1", NOW and a concatenation of literals do, while bare words, a bare
// number and texts naming a field or unknown name (cislo, x) stay literal.
TEST(ExprDefaults, ATextDefaultThatIsAnExpressionIsEvaluatedForEachRecord) {
    RegisterExpressionLayer();
    const struct {
        const char* text;
        bool expression;
    } cases[] = {
        {"1+1", true},       {"NOW", true},        {"CURRENT_DATE", true},
        {"abc", false},      {"12", false},        {"cislo + 1", false},
        {"UPPER(x)", false}, {"'x' || 'y'", true}, {"Long Sword", false},
    };
    for (const auto& c : cases) {
        TZDBFieldDef field;
        field.SetDataType(aftString, 30);
        field.DefaultValue = TZDBVariant::FromString(c.text);
        // The rebuild must follow each change of DefaultValue, and it leaves DefaultExpression
        // null for a literal default.
        field.RebuildDefaultExpression();
        EXPECT_EQ(field.DefaultExpression != nullptr, c.expression) << c.text;
    }
    // On an integer field, "1+1" evaluates to 2 rather than being converted as text.
    TZDBFieldDef sum;
    sum.SetDataType(aftInteger, 0);
    sum.DefaultValue = TZDBVariant::FromString("1+1");
    sum.RebuildDefaultExpression();
    ASSERT_NE(sum.DefaultExpression, nullptr);
    EXPECT_EQ(sum.DefaultExpression->Evaluate().AsInteger(), 2);
}

} // namespace

namespace {

// An aggregate text over rows, as the group operator drives it: reset, accumulate each row,
// then the value (read twice: reading leaves the state alone); with the result type's name.
std::string Aggregate(const std::string& text, const std::vector<TExprRow>& rows) {
    const TZDBFieldDefs fields = ExprTestFields();
    TZDBFieldDefsScope scope(fields);
    TZDBExpression expression;
    try {
        // The lexer has to be moved onto its first command before ParseValueExpression reads from
        // it.
        TZDBLexer lexer(text, nullptr);
        lexer.NextCommand();
        expression.ParseValueExpression(nullptr, lexer);
        // Binding to the field scope comes before Prepare, so field names resolve to the record
        // layout that ExprTestRecord builds.
        expression.BindToCursor(scope);
        expression.Prepare();
        // Resetting before the loop starts the totals empty. With no rows, COUNT gives 0 while SUM
        // and AVG give NULL.
        expression.ResetAggregates();
        for (const TExprRow& row : rows) {
            const std::vector<uint8_t> record = ExprTestRecord(fields, row);
            // A fresh record is built for each row, and the expression is pointed at it before
            // Accumulate reads it.
            expression.SetRecordBuffer(record.data());
            expression.Accumulate();
        }
        const std::string first = DescribeValue(expression.GetValue());
        EXPECT_EQ(DescribeValue(expression.GetValue()), first) << text;
        // The result is "TYPE:value", for example "LARGEINT:10".
        return AdvancedTypeName(expression.GetDataType()) + ":" + first;
    } catch (const EZDBException& e) {
        // An engine error becomes "E" followed by its native number, which cases such as
        // SUM(jmeno) expect.
        return "E" + std::to_string(e.NativeError());
    }
}

// cislo is 3, 4, 3, NULL. That gives SUM 10, COUNT 3, AVG 10/3, DISTINCT values {3, 4} with sum 7
// and average 3,5. cena is 1.5, NULL, 2.0, 4.0, so its sum is 7,5 and MIN + MAX is 1.5 + 4.0 =
// 5,5. The first "A" among b, A, c, a stays MIN.
TEST(ExprAggregates, GroupsOfRows) {
    // There is no fixture here, so the locale is set at the start and cleared at the end by hand.
    SetUserLocale("cs_CZ");
    const std::vector<TExprRow> rows = {
        {3, "b", "x", 1.5}, {4, "A", "X", {}}, {3, "c", nullptr, 2.0}, {{}, "a", "x", 4.0}};
    const struct {
        const char* text;
        std::vector<TExprRow> rows;
        const char* expected;
    } cases[] = {
        {"SUM(cislo)", rows, "LARGEINT:10"},
        {"SUM(cena)", rows, "FLOAT:7,5"},
        {"SUM(DISTINCT cislo)", rows, "LARGEINT:7"},
        {"AVG(cislo)", rows, "FLOAT:3,33333333333333"},
        {"AVG(DISTINCT cislo)", rows, "FLOAT:3,5"},
        {"COUNT(cislo)", rows, "INTEGER:3"},
        {"COUNT(DISTINCT cislo)", rows, "INTEGER:2"},
        {"COUNT(DISTINCT hex)", rows, "INTEGER:2"}, // x and X differ
        {"COUNT(*)", rows, "INTEGER:4"},
        {"MIN(jmeno)", rows, "STRING:A"}, // case ignored: "a" does not replace "A"
        {"SUM DISTINCT (cislo)", rows, "LARGEINT:7"},
        {"MAX(jmeno)", rows, "STRING:c"},
        {"MIN(cena) + MAX(cena)", rows, "FLOAT:5,5"},
        {"SUM(cislo)", {}, "LARGEINT:NULL"},
        {"AVG(cena)", {}, "FLOAT:NULL"},
        {"COUNT(*)", {}, "INTEGER:0"},
        {"COUNT(jmeno)", {}, "INTEGER:0"},
        {"SUM(jmeno)", rows, "E30132"},
        {"AVG(jmeno)", rows, "E30133"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Aggregate(c.text, c.rows), c.expected) << c.text;
    SetUserLocale("");
}

// ROWNUM has no fields to bind, so Prepare follows parsing directly.
TEST(ExprRowNum, CountsItsEvaluationsAndStartsAgainWithEachRun) {
    TZDBLexer lexer("ROWNUM", nullptr);
    lexer.NextCommand();
    TZDBExpression expression;
    expression.ParseValueExpression(nullptr, lexer);
    expression.Prepare();
    // Each read advances the count (1, then 2), and Prepare starts it again at 1.
    EXPECT_EQ(expression.GetValue().AsInteger(), 1);
    EXPECT_EQ(expression.GetValue().AsInteger(), 2);
    expression.Prepare();
    EXPECT_EQ(expression.GetValue().AsInteger(), 1);
}

} // namespace

namespace {

TEST(ExprInterface, ValidValueExpressionsKeyConditionsAndMerging) {
    // A valid text is one complete value: an operator missing its operand, two statements, two
    // adjacent names and an unclosed string are all rejected.
    EXPECT_TRUE(TZDBExpression::IsValidValueExpression("1 + cislo"));
    EXPECT_TRUE(TZDBExpression::IsValidValueExpression("NOW"));
    EXPECT_FALSE(TZDBExpression::IsValidValueExpression("1 +"));
    EXPECT_FALSE(TZDBExpression::IsValidValueExpression("1; 2"));
    EXPECT_FALSE(TZDBExpression::IsValidValueExpression("a b"));
    EXPECT_FALSE(TZDBExpression::IsValidValueExpression("'unclosed"));

    const TZDBFieldDefs fields = ExprTestFields();
    TZDBFieldDefsScope scope(fields);
    const std::vector<uint8_t> sword = ExprTestRecord(fields, {5, "Long Sword", "A1", 12.5});
    const std::vector<uint8_t> nulls = ExprTestRecord(fields, {});
    TZDBExpression key;
    // Field names are separated by ';' and take the values in the same order. With both flags set,
    // "long" matches the record's "Long Sword" in jmeno.
    key.BuildKeyCondition(scope, "cislo; jmeno",
                          {TZDBVariant::FromInteger(5), TZDBVariant::FromString("long")}, true,
                          true);
    key.SetRecordBuffer(sword.data());
    EXPECT_TRUE(key.GetBooleanValue());
    TZDBExpression nullKey;
    // A variant built from a type alone serves as a NULL key. It matches the all-NULL record and
    // not "A1".
    nullKey.BuildKeyCondition(scope, "hex", {TZDBVariant(bftString)}, false, false);
    nullKey.SetRecordBuffer(nulls.data());
    EXPECT_TRUE(nullKey.GetBooleanValue()) << "NULL equals NULL in a key";
    nullKey.SetRecordBuffer(sword.data());
    EXPECT_FALSE(nullKey.GetBooleanValue());
    try {
        // Two names with one value throw, and the message gives both counts.
        key.BuildKeyCondition(scope, "cislo;jmeno", {TZDBVariant::FromInteger(5)}, false, false);
        ADD_FAILURE();
    } catch (const EZDBException& e) {
        EXPECT_STREQ(e.what(), "Count of FieldNames (2) not equal counts of KeyValues (1) - "
                               "Native error: 30112");
    }

    TZDBExpression greater;
    // The comparison is built from the field name, a constant and an operator rather than from
    // text, here 5 > 4.
    greater.BuildFieldComparison(scope, "cislo", TZDBVariant::FromInteger(4), eoGreater);
    greater.SetRecordBuffer(sword.data());
    EXPECT_TRUE(greater.GetBooleanValue());
    TZDBExpression other;
    other.BuildFieldComparison(scope, "cena", TZDBVariant::FromInteger(20), eoGreater);
    // MergeAnd takes the other tree over, leaving other empty, and puts both under an AND root.
    // Since cena 12.5 > 20 is false, the merged condition is false.
    greater.MergeAnd(other);
    EXPECT_EQ(other.Root(), nullptr);
    EXPECT_FALSE(greater.GetBooleanValue());
    EXPECT_EQ(greater.Root()->Operator, eoAnd);

    TZDBExpression none;
    // An expression never parsed or built throws on GetValue. GetFieldName throws unless the root
    // is a bare field, as the jmeno expression below is.
    EXPECT_THROW(none.GetValue(), EZDBException);
    EXPECT_THROW(greater.GetFieldName(), EZDBException);
    TZDBLexer lexer("jmeno", nullptr);
    lexer.NextCommand();
    TZDBExpression field;
    field.ParseValueExpression(nullptr, lexer);
    EXPECT_EQ(field.GetFieldName(), "jmeno");
}

} // namespace

namespace {

// jmeno holds 40 characters, hex 10 and wjmeno 20, and the sizes add up in results: 'abc' || jmeno
// gives 43, and SUBSTRING keeps its source's size. CAST with no length picks a size from the
// source type (11 for an integer, 5 for TRUE). A CASE mixing 1 and 2.5 becomes FLOAT, and ROUND is
// INTEGER only without a digit count.
TEST(ExprTypes, TypesAndSizesOfResults) {
    SetUserLocale("cs_CZ");
    const TZDBFieldDefs fields = ExprTestFields();
    TZDBFieldDefsScope scope(fields);
    const struct {
        const char* text;
        const char* type;
        int32_t size;
    } cases[] = {
        {"cislo", "INTEGER", 0},
        {"jmeno", "STRING", 40},
        {"cislo + cena", "FLOAT", 0},
        {"cislo * 2", "INTEGER", 0},
        {"3000000000", "LARGEINT", 0},
        {"jmeno || hex", "STRING", 50},
        {"UPPER(wjmeno)", "WIDESTRING", 20},
        {"SUBSTRING(jmeno, 2)", "STRING", 40},
        {"SUBSTRING('abc' || jmeno, 2, 5)", "STRING", 43},
        {"LENGTH(jmeno)", "INTEGER", 0},
        {"CAST(cislo AS VARCHAR)", "STRING", 11},
        {"CAST(cena AS CHAR)", "CHAR", 26},
        {"CAST(TRUE AS VARCHAR)", "STRING", 5},
        {"CAST(jmeno AS VARCHAR)", "STRING", 40},
        {"CAST(jmeno AS VARCHAR(7))", "STRING", 7},
        {"CAST(DATE '2024-01-01' AS VARCHAR)", "STRING", 26},
        {"CAST(jmeno AS INTEGER)", "INTEGER", 0},
        {"TOSTRING(DATE '2024-01-01', 'YYYY-MM-DD')", "STRING", 10},
        {"TODATE('1.1.2024', 'DD.MM.YYYY')", "DATE", 0},
        {"CASE WHEN cislo > 1 THEN 1 ELSE 2.5 END", "FLOAT", 0},
        {"COALESCE(hex, jmeno)", "STRING", 40},
        {"cislo > 1", "LOGICAL", 0},
        {"ROUND(cena)", "INTEGER", 0},
        {"ROUND(cena, 1)", "FLOAT", 0},
    };
    for (const auto& c : cases) {
        // A filter's condition takes a plain value as well.
        TZDBExpression expression;
        // Parsing stays outside the try, so a case that fails to parse throws out of the test
        // instead of being reported by the catch below.
        expression.ParseFilter(scope, c.text, false, false);
        try {
            EXPECT_EQ(AdvancedTypeName(expression.GetDataType()), c.type) << c.text;
            EXPECT_EQ(expression.GetDataSize(), c.size) << c.text;
        } catch (const EZDBException& e) {
            ADD_FAILURE() << c.text << ": " << e.what();
        }
    }
    SetUserLocale("");
}

} // namespace
