/*
 * Checks TZDBVariant::Compare and the CommonType table, which picks the type two values are
 * brought to before they are compared or combined. NULLs are resolved before any type check, and
 * text is ordered by the Czech collation. Mixed types are compared in their common type, which for
 * comparisons can differ from the one used for arithmetic. The CommonType tests cover single rows,
 * including asymmetric ones and pairs with no common type, then sweep every numeric pair through
 * CommonType, Add and Compare together.
 */
#include "ValueTestSupport.h"

#include "engine/values/BaseFieldType.h"

using namespace testvalues;

namespace {

class ValueCompare : public CzechLocale {};

// Wraps Compare with all flags off by default: raw keeps the NULL-specific results, partial
// compares a prefix, ignoreCase folds case.
int Cmp(const TZDBVariant& a, const TZDBVariant& b, bool raw = false, bool partial = false,
        bool ignoreCase = false) {
    return a.Compare(b, raw, partial, ignoreCase);
}

TEST_F(ValueCompare, NullsDecideFirst) {
    TZDBVariant null(bftInteger), one = Int(bftInteger, 1), nullText(bftString);
    // With raw set, a NULL on either side gives one of three dedicated results.
    EXPECT_EQ(Cmp(null, one, true), zcrLeftNull);
    EXPECT_EQ(Cmp(one, null, true), zcrRightNull);
    EXPECT_EQ(Cmp(null, nullText, true), zcrBothNull);
    // Without raw, a NULL sorts below any value, and two NULLs are equal even when their types
    // differ.
    EXPECT_EQ(Cmp(null, one), zcrLess);
    EXPECT_EQ(Cmp(one, null), zcrGreater);
    EXPECT_EQ(Cmp(null, nullText), zcrEqual);
    // NULL never reaches a type check: NULL against an incompatible type is still a NULL result.
    EXPECT_EQ(Cmp(TZDBVariant(bftBlob), one, true), zcrLeftNull);
    // CompareResultSign maps the NULL results onto the same order the non-raw compare uses.
    EXPECT_EQ(CompareResultSign(zcrLeftNull), -1);
    EXPECT_EQ(CompareResultSign(zcrRightNull), 1);
    EXPECT_EQ(CompareResultSign(zcrBothNull), 0);
}

TEST_F(ValueCompare, TextRules) {
    struct Case {
        const char* a;
        const char* b;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {"abc", "abc", false, zcrEqual},
        {"abc", "ABC", true, zcrEqual},
        {"abc", "ABC", false, zcrLess},  // the locale puts lower case first
        {"abc", "abc ", false, zcrLess}, // trailing blanks count
        {"abc ", "abc", true, zcrGreater},
        {"hrad", "chata", false, zcrLess}, // Czech: ch comes after h
        {"chata", "iglú", false, zcrLess},
        {"cesta", "chata", false, zcrLess},
        {"čára", "cesta", false, zcrGreater}, // č is its own letter after c
        {"čára", "Čára", true, zcrEqual},
        {"čára", "cara", true, zcrGreater}, // ignoring case still tells accents apart
        {"a-b", "ab", false, zcrLess},      // the hyphen sorts as a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // Each row runs as plain, wide and memo-against-plain text, and all three must agree, so
        // the order does not depend on the text encoding.
        EXPECT_EQ(Cmp(Txt(bftString, c.a), Txt(bftString, c.b), false, false, c.ignoreCase),
                  c.expected);
        EXPECT_EQ(Cmp(Txt(bftWideString, c.a), Txt(bftWideString, c.b), false, false, c.ignoreCase),
                  c.expected);
        EXPECT_EQ(Cmp(Txt(bftMemo, c.a), Txt(bftString, c.b), false, false, c.ignoreCase),
                  c.expected);
    }
}

TEST_F(ValueCompare, PartialComparesThePrefix) {
    // With partial set, the left is compared only up to the right's length: abcdef matches abc and
    // sorts below abd.
    EXPECT_EQ(Cmp(Txt(bftString, "abcdef"), Txt(bftString, "abc"), false, true), zcrEqual);
    EXPECT_EQ(Cmp(Txt(bftString, "abcdef"), Txt(bftString, "abd"), false, true), zcrLess);
    EXPECT_EQ(Cmp(Txt(bftString, "abcdef"), Txt(bftString, "abc")), zcrGreater);
}

TEST_F(ValueCompare, MixedTypes) {
    struct Case {
        const char* name;
        TZDBVariant a, b;
        int expected;
    } cases[] = {
        {"integer against its text", Int(bftInteger, 5), Txt(bftString, "5"), zcrEqual},
        {"compared as texts", Int(bftInteger, 10), Txt(bftString, "9"), zcrLess},
        {"date against fixed text", DateV(738945), Txt(bftString, "2024-02-29"), zcrEqual},
        {"text against date", Txt(bftString, "1.3.2024"), DateV(738945), zcrGreater},
        {"signed below unsigned", Int(bftShortint, -1), Int(bftWord, 5), zcrLess},
        {"unsigned above signed", Int(bftWord, 5), Int(bftShortint, -1), zcrGreater},
        {"cardinal against largeint", Int(bftCardinal, 4000000000u), Int(bftLargeint, -1),
         zcrGreater},
        {"integer against float", Int(bftInteger, 2), Flt(bftFloat, 2.5), zcrLess},
        {"float against currency", Flt(bftFloat, 2.5), Flt(bftCurrency, 2.5), zcrEqual},
        {"NaN is neither", Flt(bftFloat, NAN), Flt(bftFloat, 1), zcrEqual},
        {"logical", Logic(false), Logic(true), zcrLess},
        {"logical against integer", Logic(true), Int(bftInteger, 1), zcrEqual},
        {"date-time by day", Stamp(5, 9), Stamp(6, 0), zcrLess},
        {"date-time by time", Stamp(5, 9), Stamp(5, 8), zcrGreater},
        {"date against date-time", DateV(5), Stamp(5, 1), zcrLess},
        {"time against time", TimeV(100), TimeV(100), zcrEqual},
    };
    // An integer against text is compared as text, so 10 sorts below 9. Text against a date is
    // parsed as a date, so 1.3.2024 lies after 29.2.2024. DateV(5) sorts below Stamp(5, 1).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cmp(c.a, c.b), c.expected);
    }
}

TEST_F(ValueCompare, Errors) {
    // Blob and integer have no common type, and even two varbytes values fail, as an unknown type.
    EXPECT_EQ(ErrorOf([] { Cmp(Raw(bftBlob, "a", 1), Int(bftInteger, 1)); }),
              "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044");
    EXPECT_EQ(ErrorOf([] { Cmp(Raw(bftVarBytes, "a", 1), Raw(bftVarBytes, "a", 1)); }),
              "Unknown DataType: 'VARBYTES' - Native error: 30047");
    // An empty memo holds data but converts to no text at all.
    EXPECT_EQ(ErrorOf([] { Cmp(Raw(bftMemo, "", 0), Txt(bftString, "x")); }),
              "Value is Null - Native error: 30140");
    // Text that will not parse as a date raises the cast error, not a compare error.
    EXPECT_EQ(ErrorOf([] { Cmp(Txt(bftString, "x"), DateV(1)); }),
              "Cannot cast from 'STRING' to 'DATE' - Native error: 30051");
}

TEST(CommonType, Rows) {
    struct Case {
        uint8_t a, b;
        bool forComparison;
        // 0 means the pair has no common type.
        uint8_t expected;
    } cases[] = {
        {bftShortint, bftWord, false, bftWord},    // not symmetric:
        {bftWord, bftShortint, false, bftInteger}, // the left row decides
        {bftInteger, bftCardinal, false, bftLargeint},
        {bftCardinal, bftInteger, false, bftLargeint},
        {bftInteger, bftString, false, bftString},
        {bftString, bftWideMemo, false, bftWideString},
        {bftWideMemo, bftString, false, bftWideString},
        {bftMemo, bftMemo, false, bftChar},
        {bftCurrency, bftSingle, false, bftSingle},
        {bftSingle, bftCurrency, false, bftCurrency},
        {bftDate, bftTime, false, bftDateTime},
        {bftDate, bftLogical, false, 0},
        {bftLogical, bftInteger, false, bftInteger},
        {bftString, bftDate, false, bftString},
        {bftString, bftDate, true, bftDate},
        {bftWideString, bftDateTime, true, bftDateTime},
        {bftTime, bftChar, false, bftChar},
        {bftTime, bftChar, true, bftTime},
        {bftMemo, bftDate, true, 0}, // memos are not texts for this rule
        {bftBlob, bftBlob, false, 0},
        {bftBytes, bftBytes, false, 0},
        {0, bftInteger, false, 0},
        {bftInteger, 25, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BaseFieldTypeName(c.a) + " " + BaseFieldTypeName(c.b));
        // The left type picks the row, so shortint with word gives word but word with shortint
        // gives integer; likewise currency with single gives single and single with currency gives
        // currency. With forComparison, plain or wide text against a date or time yields the
        // temporal type instead of text, while memo against date yields none.
        EXPECT_EQ(CommonType(c.a, c.b, c.forComparison), c.expected);
    }
}

// Every pair of numeric kinds: the promoted sum of 1 and 1 is 2 in the common type, and a
// smaller number compares below a larger one whatever the two kinds.
TEST(CommonType, EveryNumericPair) {
    // Eleven numeric kinds, so the loops cover all 121 ordered pairs.
    const uint8_t numeric[] = {bftShortint, bftSmallint, bftInteger,  bftLargeint,
                               bftByte,     bftWord,     bftCardinal, bftSingle,
                               bftFloat,    bftExtended, bftCurrency};
    for (uint8_t a : numeric) {
        for (uint8_t b : numeric) {
            SCOPED_TRACE(BaseFieldTypeName(a) + " + " + BaseFieldTypeName(b));
            // For numeric pairs the comparison type must equal the arithmetic one, so sums and
            // compares agree.
            uint8_t t = CommonType(a, b, false);
            ASSERT_TRUE(IsBaseNumericType(t));
            EXPECT_EQ(CommonType(a, b, true), t);
            // Integer kinds are built with Int and the rest with Flt, so each operand is stored in
            // its own kind.
            auto make = [](uint8_t type, int v) {
                return IsBaseIntegerType(type) ? Int(type, v) : Flt(type, v);
            };
            TZDBVariant sum = make(a, 1);
            sum.Add(make(b, 1));
            // The sum must land in exactly the type CommonType reports.
            EXPECT_EQ(sum.DataType(), t);
            EXPECT_EQ(Describe(sum), "2");
            EXPECT_EQ(make(a, 1).Compare(make(b, 2)), zcrLess);
            EXPECT_EQ(make(a, 2).Compare(make(b, 1)), zcrGreater);
            EXPECT_EQ(make(a, 3).Compare(make(b, 3)), zcrEqual);
        }
    }
}

} // namespace
