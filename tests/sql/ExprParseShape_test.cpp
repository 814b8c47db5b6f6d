// The tree shapes the parser promises: flat AND, left-nested OR, one addition node for a - b + c,
// the prefix rewrite of LIKE, the rewrites of comparisons with NULL, and the constants' types.
#include "ExprTestSupport.h"
#include "sql/ExprNodeBoolean.h"
#include "sql/ExprNodeComparison.h"
#include "sql/ExprNodeConst.h"
#include "sql/ExprNodeField.h"

#include <gtest/gtest.h>

namespace {

// A compact picture of a tree: operator names with their children in brackets, fields by name,
// constants as type:value.
std::string Shape(TZDBExprNode& node) {
    if (auto* field = dynamic_cast<TZDBExprNodeField*>(&node)) return field->FieldName();
    if (auto* constant = dynamic_cast<TZDBExprNodeConst*>(&node))
        return BaseTypeName(constant->Value().DataType()) + ":" + DescribeValue(constant->Value());
    std::string out = ExprOperatorName(node.Operator);
    if (auto* comparison = dynamic_cast<TZDBExprNodeComparison*>(&node)) {
        if (comparison->PartialCompare) out += "prefix";
        if (!comparison->StrictNullCompare) out += "~";
    }
    out += "(";
    for (int32_t i = 0; i < node.ChildCount(); ++i)
        out += (i ? " " : "") + Shape(node.Child(i));
    return out + ")";
}

std::string ShapeOf(const std::string& text, bool partial = false) {
    const TZDBFieldDefs fields = ExprTestFields();
    TZDBFieldDefsScope scope(fields);
    TZDBExpression expression;
    expression.ParseFilter(scope, text, false, partial);
    return Shape(*expression.Root());
}

TEST(ExprParseShape, TreesOfTheGrammar) {
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"cislo=5", "=(cislo INTEGER:5)"},
        {"hex=\"Tile\"", "=~(hex STRING:Tile)"},
        {"cislo = 1 AND cislo = 2 AND (cislo = 3 AND cislo = 4)",
         "AND(=(cislo INTEGER:1) =(cislo INTEGER:2) =(cislo INTEGER:3) =(cislo INTEGER:4))"},
        {"cislo = 1 OR cislo = 2 OR cislo = 3",
         "OR(OR(=(cislo INTEGER:1) =(cislo INTEGER:2)) =(cislo INTEGER:3))"},
        {"cislo - cena + 1 = 0", "=(+(cislo -(cena) INTEGER:1) INTEGER:0)"},
        {"cislo * cena / 2 = 0", "=(/(*(cislo cena) INTEGER:2) INTEGER:0)"},
        {"LOWER(jmeno) LIKE '%abc%'", "LIKE(LOWER(jmeno) STRING:%abc%)"},
        {"LOWER(jmeno) LIKE 'abc%'", "=prefix~(LOWER(jmeno) STRING:abc)"},
        {"LOWER(jmeno) NOT LIKE 'abc%'", "<>prefix~(LOWER(jmeno) STRING:abc)"},
        {"LOWER(jmeno) LIKE 'a_c%'", "LIKE(LOWER(jmeno) STRING:a_c%)"},
        {"'a' || 5 = 'a5'", "=(||(STRING:a INTEGER:5) STRING:a5)"},
        {"cislo = 3000000000", "=(cislo LARGEINT:3000000000)"},
        {"cislo = 2147483646", "=(cislo INTEGER:2147483646)"},
        {"cislo IS NOT UNKNOWN", "IS NOT NULL(cislo)"},
        {"cislo IS NOT NULL", "IS NOT NULL(cislo)"},
        {"`cislo` = 1", "=(cislo INTEGER:1)"},
        {"5 < cislo", ">(cislo INTEGER:5)"},
        {"hex = NULL", "=~(hex INTEGER:NULL)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeOf(c.text), c.shape) << c.text;
    EXPECT_EQ(ShapeOf("jmeno = 'Jo*'", true), "=prefix~(jmeno STRING:Jo)");
    // A bare reserved word is no field.
    EXPECT_THROW(ShapeOf("select = 1"), EZDBException);
}

TEST(ExprParseShape, DeepNestingGivesAnErrorNotACrash) {
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')') + " = 1";
    try {
        ShapeOf(deep);
        FAIL() << "no error";
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), 30070);
    }
    // A long chain of OR nests as deep: it is bounded too, while long flat lists are not.
    std::string ors = "cislo = 0";
    for (int i = 0; i < 5000; ++i)
        ors += " OR cislo = " + std::to_string(i);
    EXPECT_THROW(ShapeOf(ors), EZDBException);
    std::string sums = "cislo";
    for (int i = 0; i < 5000; ++i)
        sums += " + " + std::to_string(i);
    EXPECT_EQ(ShapeOf(sums + " = 1").substr(0, 9), "=(+(cislo");
    // Texts nested a little are parsed in time linear in their length, not exponential.
    const std::string nested = std::string(60, '(') + "'a'" + std::string(60, ')') + " = 'a'";
    EXPECT_EQ(ShapeOf(nested), "=(STRING:a STRING:a)");
}

} // namespace
