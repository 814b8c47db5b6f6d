/*
 * Checks how TZDBVariant holds empty text and code-page text, and how TZDBSQLParams adds, finds
 * and clears named parameters.
 */
#include "engine/base/ZDBException.h"
#include "engine/values/ZDBSQLParams.h"
#include "engine/values/ZDBVariant.h"
#include "platform/text/UserLocale.h"

#include <gtest/gtest.h>

// An empty string makes a null variant that keeps the String type. AsString reads the null as
// empty text, while AsInteger raises the null-value error.
TEST(TZDBVariantBasics, EmptyTextIsNullAndNullReadsAsEmptyText) {
    TZDBVariant v = TZDBVariant::FromString("");
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(v.DataType(), bftString);
    EXPECT_EQ(v.AsString(), "");
    try {
        (void)v.AsInteger();
        FAIL();
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), 30016);
        EXPECT_EQ(e.Message(), "Value is Null - Native error: 30016");
    }
}

TEST(TZDBVariantBasics, TextHeldInCodePageWithTerminator) {
    TZDBVariant v = TZDBVariant::FromString("Příliš");
    ASSERT_EQ(v.DataType(), bftString);
    // Six letters take one code-page byte each, plus the terminator: Size is 7 and StringLength is
    // 6.
    EXPECT_EQ(v.Size(), 7);
    EXPECT_EQ(v.Data()[1], 0xF8); // ř in Windows-1250
    EXPECT_EQ(v.Data()[6], 0);
    EXPECT_EQ(v.AsString(), "Příliš");
    EXPECT_EQ(v.StringLength(), 6);
}

TEST(TZDBSQLParams, FindsByNameIgnoringCase) {
    // The locale is set so that case folding of Czech letters applies to the name lookups below.
    SetUserLocale("cs_CZ");
    TZDBSQLParams params;
    TZDBSQLParam& p = params.AddParam();
    EXPECT_EQ(p.DataType(), bftUnknown);
    EXPECT_TRUE(p.IsNull());
    p.Name = "číslo";
    p.SetAsInteger(5);
    params.AddParam().Name = "jmeno";
    EXPECT_EQ(params.Count(), 2);
    // The lookup ignores case for Czech letters too and returns the stored parameter's own
    // address, or nullptr when no name matches.
    EXPECT_EQ(params.FindParam("ČÍSLO"), &p);
    EXPECT_EQ(params.FindParam("JMENO"), &params.Items(1));
    EXPECT_EQ(params.FindParam("x"), nullptr);
    params.Clear();
    EXPECT_EQ(params.Count(), 0);
}
