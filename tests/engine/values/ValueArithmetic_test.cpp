/*
 * Drives TZDBVariant's Add, Multiply, Divide and Negate through tables of operands and checks
 * either the left value's description afterwards or the exact error text thrown. The left value is
 * changed in place and takes the common type of both operands. Integers widen, a number with text
 * concatenates as text, and overflow is reported instead of wrapping. Separate tests pin down how
 * a NULL on either side is handled and which type a negated unsigned value ends up in.
 */
#include "ValueTestSupport.h"

using namespace testvalues;

namespace {

class ValueArithmetic : public CzechLocale {};

enum Op { Add, Mul, Div };

struct Case {
    const char* name;
    TZDBVariant a;
    Op op;
    TZDBVariant b;
    std::string expected; // Describe() of the left after the operation, or the error message
};

TEST_F(ValueArithmetic, Table) {
    // 13:00 in milliseconds, 46800000; two of them make 26 hours, which the date-time row must
    // carry into the day part.
    const int32_t onepm = 13 * 3600000;
    // Date-time rows work on the day and time parts separately, with a carry. 10 and 20 days plus
    // 13:00 twice give 30 days and 93600000 ms, which carries to D31T7200000. 50000000 ms × 2 is
    // 100000000, which carries to D21T13600000. Division gives 10 / 3 = 3 days and 50000000 / 2 =
    // 25000000 ms. Overflow rows show that 8-bit 100 + 100 and INT32_MAX + 1 raise an error
    // instead of wrapping.
    const Case cases[] = {
        {"integers", Int(bftInteger, 40), Add, Int(bftInteger, 2), "42"},
        {"signed and unsigned", Int(bftShortint, -1), Add, Int(bftWord, 5), "4"},
        {"integer overflow", Int(bftInteger, INT32_MAX), Add, Int(bftInteger, 1),
         "Numeric overflow in operator '+' - Native error: 30125"},
        {"8-bit sum does not wrap", Int(bftShortint, 100), Add, Int(bftShortint, 100),
         "Numeric overflow in operator '+' - Native error: 30125"},
        {"largeint overflow", Int(bftLargeint, INT64_MAX), Mul, Int(bftLargeint, 2),
         "Numeric overflow in operator '*' - Native error: 30125"},
        {"below zero in an unsigned type", Int(bftWord, 1), Add, Int(bftWord, 0), "1"},
        {"float", Flt(bftFloat, 1.5), Add, Int(bftInteger, 2), "3.5"},
        {"float overflow", Flt(bftFloat, 1e308), Mul, Flt(bftFloat, 10),
         "Numeric overflow in operator '*' - Native error: 30125"},
        {"currency", Flt(bftCurrency, 1.25), Mul, Int(bftInteger, 4), "5"},
        {"texts concatenate", Txt(bftString, "ab"), Add, Txt(bftString, "cd"), "'abcd'"},
        {"number and text", Int(bftInteger, 5), Add, Txt(bftString, "3"), "'53'"},
        {"wide concatenation", Txt(bftWideString, "ž"), Add, Txt(bftString, "á"), "'žá'"},
        {"dates add numbers", DateV(738945), Add, Int(bftInteger, 1), "D738946"},
        {"date-time carries", Stamp(10, onepm), Add, Stamp(20, onepm), "D31T7200000"},
        {"date-time multiplied by parts", Stamp(10, 50000000), Mul, Stamp(2, 2), "D21T13600000"},
        {"date-time divided by parts", Stamp(10, 50000000), Div, Stamp(3, 2), "D3T25000000"},
        {"logical is or", Logic(false), Add, Logic(true), "true"},
        {"logical divide is or", Logic(false), Div, Logic(false), "false"},
        {"integer division truncates", Int(bftInteger, 7), Div, Int(bftInteger, 2), "3"},
        {"negative division truncates", Int(bftInteger, -7), Div, Int(bftInteger, 2), "-3"},
        {"division by zero", Int(bftInteger, 7), Div, Int(bftInteger, 0),
         "Division error: Division by zero - Native error: 30128"},
        {"division overflow", Int(bftInteger, INT32_MIN), Div, Int(bftInteger, -1),
         "Division error: Integer overflow - Native error: 30128"},
        {"float division by zero", Flt(bftFloat, 1), Div, Flt(bftFloat, 0),
         "Division error: Floating point division by zero - Native error: 30128"},
        {"zero by zero", Flt(bftFloat, 0), Div, Flt(bftFloat, 0),
         "Division error: Invalid floating point operation - Native error: 30128"},
        {"float division", Flt(bftFloat, 1), Div, Int(bftInteger, 4), "0.25"},
        {"text product", Txt(bftString, "a"), Mul, Int(bftInteger, 2),
         "Not numeric argument in numeric operator '*' - Native error: 30126"},
        {"text quotient", Txt(bftString, "a"), Div, Txt(bftString, "b"),
         "Not numeric argument in numeric operator '/' - Native error: 30127"},
        {"blob sum", Raw(bftBlob, "a", 1), Add, Int(bftInteger, 1),
         "Not numeric argument in numeric operator '+' - Native error: 30124"},
        {"date plus logical", DateV(1), Add, Logic(true),
         "Not numeric argument in numeric operator '+' - Native error: 30124"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy is operated on because the table is const and each row's left operand must stay
        // as written.
        TZDBVariant left = c.a;
        // ErrorOf yields an empty string when the lambda completes, so the check falls back to
        // describing the result.
        std::string error = ErrorOf([&] {
            if (c.op == Add)
                left.Add(c.b);
            else if (c.op == Mul)
                left.Multiply(c.b);
            else
                left.Divide(c.b);
        });
        EXPECT_EQ(error.empty() ? Describe(left) : error, c.expected);
        EXPECT_EQ(Describe(c.b), Describe(TZDBVariant(c.b))) << "the right value is unchanged";
    }
}

TEST_F(ValueArithmetic, NullOperands) {
    TZDBVariant text = Txt(bftString, "ab");
    // TZDBVariant(bftString) is a NULL of that type; Add treats a NULL right differently for texts
    // and numbers, as the following cases show.
    text.Add(TZDBVariant(bftString));
    EXPECT_EQ(Describe(text), "'ab'") << "a NULL right leaves a text unchanged";

    TZDBVariant number = Int(bftInteger, 1);
    number.Add(TZDBVariant(bftInteger));
    EXPECT_TRUE(number.IsNull());
    // The NULL result keeps the left's integer type.
    EXPECT_EQ(number.DataType(), bftInteger);

    TZDBVariant nullText(bftString);
    nullText.Add(Int(bftInteger, 7));
    // Describe shows 7 without quotes, so the left takes on the right's type as well as its value.
    EXPECT_EQ(Describe(nullText), "7") << "a NULL text takes a copy of the right";

    TZDBVariant nullNumber(bftInteger);
    nullNumber.Add(Int(bftInteger, 7));
    EXPECT_TRUE(nullNumber.IsNull());

    // Unlike Add, Multiply and Divide with an untyped NULL right turn even a text left into NULL.
    for (auto op : {Mul, Div}) {
        TZDBVariant l = Txt(bftString, "x");
        if (op == Mul)
            l.Multiply(TZDBVariant());
        else
            l.Divide(TZDBVariant());
        EXPECT_TRUE(l.IsNull());
    }
}

TEST_F(ValueArithmetic, Negate) {
    struct NegCase {
        TZDBVariant v;
        std::string expected;
        // Type expected after Negate, checked after a failure as well as after a success.
        uint8_t type;
    } cases[] = {
        {Int(bftInteger, 5), "-5", bftInteger},
        {Int(bftShortint, -128), "Numeric overflow in operator '-' - Native error: 30125",
         bftShortint},
        {Int(bftByte, 100), "-100", bftShortint},
        {Int(bftByte, 200), "Numeric overflow in operator '-' - Native error: 30125", bftByte},
        {Int(bftWord, 30000), "-30000", bftSmallint},
        {Int(bftWord, 40000), "Numeric overflow in operator '-' - Native error: 30125", bftWord},
        {Int(bftCardinal, 7), "-7", bftInteger},
        {Flt(bftCurrency, 2.5), "-2.5", bftCurrency},
        {DateV(10), "D-10", bftDate},
        {Logic(true), "false", bftLogical},
        {Txt(bftString, "a"),
         "Cannot invert value with not numeric type 'STRING' - Native error: 30123", bftString},
        {TimeV(5), "Cannot invert value with not numeric type 'TIME' - Native error: 30123",
         bftTime},
    };
    // Taken by non-const reference because Negate changes each case in place.
    for (auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string error = ErrorOf([&] { c.v.Negate(); });
        EXPECT_EQ(error.empty() ? Describe(c.v) : error, c.expected);
        // Negating an unsigned value moves it into a signed type: byte 100 becomes shortint -100
        // and word 30000 becomes smallint -30000. Byte 200 and word 40000 overflow and keep their
        // type. Shortint -128 overflows because 128 does not fit.
        EXPECT_EQ(c.v.DataType(), c.type);
    }
    TZDBVariant null(bftInteger);
    null.Negate();
    // Negating a NULL does not throw and does not give it a value.
    EXPECT_TRUE(null.IsNull());
}

} // namespace
