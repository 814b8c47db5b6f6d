/*
 * Tests how TZDBLexer binds parameter tokens to values taken from a TZDBSQLParams list. A named
 * parameter ":name" (bare, or quoted with '', "" or []) is found by name regardless of letter
 * case. Each "?" takes the next list item by position, named as Param1, Param2 and so on. A
 * parameter without a value raises error 30358. The fixture fills a list in SetUp, and ValueOf
 * checks that a token is a parameter before returning its bound value.
 */
#include "LexerTestUtil.h"

#include "engine/values/ZDBSQLParams.h"
#include "engine/values/ZDBVariant.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class LexerParams : public ::testing::Test {
protected:
    // Cislo is item 0. "My Name" has a space and "a]b" a bracket, so those two can be reached only
    // through quoted names.
    void SetUp() override {
        Add("Cislo").SetAsInteger(5);
        Add("grafika").SetAsString("Tile");
        Add("My Name").SetAsInteger(7);
        Add("a]b").SetAsInteger(8);
    }

    // Appends a named item and returns it so the caller can set its value.
    TZDBSQLParam& Add(const std::string& name) {
        TZDBSQLParam& param = params_->AddParam();
        param.Name = name;
        return param;
    }

    // The value bound to token index of statement command.
    static const TZDBVariant& ValueOf(const TZDBLexer& lexer, int command, size_t index) {
        // at() throws on a bad index instead of reading past the tokens.
        const TToken& token = lexer.Commands(command).Tokens.at(index);
        EXPECT_EQ(token.TokenType, tktParameter);
        EXPECT_TRUE(token.ParamValue);
        return *token.ParamValue;
    }

    // Held through a pointer so a test can destroy the list midway with reset.
    std::unique_ptr<TZDBSQLParams> params_ = std::make_unique<TZDBSQLParams>();
};

} // namespace

TEST_F(LexerParams, NamedParametersBindIgnoringCase) {
    // Lookup ignores case, while the token text keeps the name as written, without the ":". A
    // parameter is never a reserved word.
    TZDBLexer lexer("x = :cislo AND g = :GRAFIKA", params_.get());
    EXPECT_EQ(DescribeLexer(lexer), "w:x w:= p:cislo r6:AND w:g w:= p:GRAFIKA");
    EXPECT_EQ(ValueOf(lexer, 0, 2).AsInteger(), 5);
    EXPECT_EQ(ValueOf(lexer, 0, 6).AsString(), "Tile");
    EXPECT_EQ(lexer.Commands(0).Tokens[2].ReservedWord, rwNone);
}

TEST_F(LexerParams, QuotedParameterNames) {
    // Inside brackets "]]" stands for "]", and quoted names keep their spaces; all three quoted
    // forms of "my name" find "My Name".
    TZDBLexer lexer(":'my name' :\"MY NAME\" :[My Name] :[a]]b] :'a]b'", params_.get());
    EXPECT_EQ(DescribeLexer(lexer), "p:my name p:MY NAME p:My Name p:a]b p:a]b");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ValueOf(lexer, 0, i).AsInteger(), 7);
    EXPECT_EQ(ValueOf(lexer, 0, 3).AsInteger(), 8);
    EXPECT_EQ(lexer.Commands(0).Tokens[1].ColumnNum, 12); // the ":" starts the token
}

TEST_F(LexerParams, PositionalParametersCountAcrossStatements) {
    TZDBSQLParams positional;
    positional.AddParam().SetAsInteger(10);
    positional.AddParam().SetAsInteger(20);
    positional.AddParam().SetAsInteger(30);
    // Positional numbering runs through the whole text and does not restart at ";". Letters right
    // after "?" are taken into that parameter token and add no token of their own.
    TZDBLexer lexer("SELECT ? ; SELECT x FROM t WHERE y=?abc;?", &positional);
    EXPECT_EQ(DescribeLexer(lexer),
              "r179:SELECT p:Param1 ; r179:SELECT w:x r90:FROM w:t r224:WHERE "
              "w:y w:= p:Param2 ; p:Param3");
    EXPECT_EQ(ValueOf(lexer, 0, 1).AsInteger(), 10);
    EXPECT_EQ(ValueOf(lexer, 1, 7).AsInteger(), 20);
    EXPECT_EQ(ValueOf(lexer, 2, 0).AsInteger(), 30);
}

TEST_F(LexerParams, NamedParametersDoNotAdvanceThePositionalCount) {
    // Named parameters take no position, so the first "?" still gets item 0 and the second gets
    // item 1.
    TZDBLexer lexer(":grafika ? :cislo ?", params_.get());
    EXPECT_EQ(DescribeLexer(lexer), "p:grafika p:Param1 p:cislo p:Param2");
    EXPECT_EQ(ValueOf(lexer, 0, 1).AsInteger(), 5); // item 0 is Cislo
    EXPECT_EQ(ValueOf(lexer, 0, 3).AsString(), "Tile");
}

// Each case fails with 30358 and names the parameter: an unknown name, no list at all, more "?"
// than items, ":" followed by a space (empty name), or a name that differs by an extra inner
// space.
TEST_F(LexerParams, MissingParameters) {
    TZDBSQLParams one;
    one.AddParam().SetAsInteger(1);
    struct Case {
        const char* sql;
        const TZDBSQLParams* params;
        const char* message;
    };
    const Case cases[] = {
        {"x = :missing", params_.get(),
         "Value for parameter 'missing' not found - Native error: 30358"},
        {"x = :cislo", nullptr, "Value for parameter 'cislo' not found - Native error: 30358"},
        {"x = ?", nullptr, "Value for parameter 'Param1' not found - Native error: 30358"},
        {"? ; ?", &one, "Value for parameter 'Param2' not found - Native error: 30358"},
        {"x = : y", params_.get(), "Value for parameter '' not found - Native error: 30358"},
        {":[My  Name]", params_.get(),
         "Value for parameter 'My  Name' not found - Native error: 30358"},
        // A name that is not valid UTF-8 matches nothing.
        {":a\xff", params_.get(), "Value for parameter 'a\xff' not found - Native error: 30358"},
    };
    for (const Case& c : cases) {
        TLexResult result = Lex(c.sql, c.params);
        EXPECT_EQ(result.Message, c.message) << c.sql;
        EXPECT_EQ(result.Code, 30358) << c.sql;
    }
}

// Backquotes give word tokens, brackets b tokens and quotes q tokens, so a ":" or "?" inside any
// of them never makes a parameter.
TEST_F(LexerParams, BackquotedNamesAreNeverParameters) {
    EXPECT_EQ(Lex("`:cislo` `?`", params_.get()).Tokens, "w::cislo w:?");
    EXPECT_EQ(Lex("[:cislo] ':cislo'", params_.get()).Tokens, "b::cislo q::cislo");
}

// Both tokens bind to item 0, yet each holds its own variant, not a reference into the list.
TEST_F(LexerParams, EachTokenHoldsItsOwnCopy) {
    auto lexer = std::make_unique<TZDBLexer>("SELECT :cislo, :CISLO", params_.get());
    const TToken& first = lexer->Commands(0).Tokens[1];
    const TToken& second = lexer->Commands(0).Tokens[3];
    EXPECT_NE(first.ParamValue.get(), second.ParamValue.get());
    EXPECT_FALSE(first.ParamValue->DataIsReference());
    EXPECT_NE(first.ParamValue->Data(), params_->Items(0).Data());

    // Neither a change of the caller's list nor its end reaches the tokens.
    params_->Items(0).SetAsInteger(99);
    EXPECT_EQ(first.ParamValue->AsInteger(), 5);
    params_.reset();
    EXPECT_EQ(second.ParamValue->AsInteger(), 5);

    // A copy of a token handed to a parser keeps the value alive after the lexer is gone.
    TToken copy = first;
    lexer.reset();
    EXPECT_EQ(copy.ParamValue->AsInteger(), 5);
}

// Clear(bftDate) makes a NULL that still has the date type, and the token's copy keeps both.
TEST_F(LexerParams, NullParameterKeepsItsType) {
    Add("empty").Clear(bftDate);
    TZDBLexer lexer("x = :empty", params_.get());
    const TZDBVariant& value = ValueOf(lexer, 0, 2);
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(value.DataType(), bftDate);
}

// Only parameter tokens carry a ParamValue.
TEST_F(LexerParams, OtherTokensHaveNoValue) {
    TZDBLexer lexer("a 'b' [c] 1 ( ) , .", params_.get());
    for (const TToken& token : lexer.Commands(0).Tokens)
        EXPECT_FALSE(token.ParamValue) << token.Text;
}
