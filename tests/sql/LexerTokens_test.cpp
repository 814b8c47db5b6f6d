/*
 * Table-driven tests of how TZDBLexer splits text into tokens and statements, compared in the
 * compact form that DescribeLexer prints. ExpectTokens requires each text to scan without an error
 * and to match the expected tokens exactly. The remaining tests check line and column numbers
 * counted from 1, and the text and code of each scanning error.
 */
#include "LexerTestUtil.h"

#include "engine/values/ZDBSQLParams.h"

#include <gtest/gtest.h>

namespace {

struct TokenCase {
    const char* sql;
    const char* tokens;
};

// Lex catches the engine error, so an empty Message means the text scanned.
void ExpectTokens(const TokenCase* begin, const TokenCase* end) {
    for (const TokenCase* c = begin; c != end; ++c) {
        TLexResult result = Lex(c->sql);
        EXPECT_EQ(result.Message, "") << c->sql;
        EXPECT_EQ(result.Tokens, c->tokens) << c->sql;
    }
}

} // namespace

// Single and double quotes both give q tokens, and "=" is a word token.
TEST(LexerTokens, StatementOfTheCatalogue) {
    const TokenCase cases[] = {
        {"SELECT * FROM kvitems WHERE grafika=\"Tile\" ORDER BY cislo",
         "r179:SELECT w:* r90:FROM w:kvitems r224:WHERE w:grafika w:= q:Tile r151:ORDER r20:BY "
         "w:cislo"},
        {"select * from kvitems where grafika='Tile'",
         "r179:select w:* r90:from w:kvitems r224:where w:grafika w:= q:Tile"},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

// Reserved words match in any letter case, and the token keeps the spelling as written.
TEST(LexerTokens, ReservedWordsInAnyLetterCase) {
    const TokenCase cases[] = {
        {"action ACTION Select RNDUP rndup",
         "r1:action r1:ACTION r179:Select r291:RNDUP r291:rndup"},
        {"NULL not True index log if", "r141:NULL r140:not r208:True r237:index r275:log r265:if"},
        // Only ASCII letters are upper-cased; "ı" (dotless i) does not make "IN".
        {"\xc4\xb1n selectx x_select", "w:\xc4\xb1n w:selectx w:x_select"},
        // END-EXEC cannot be written as one word: "-" always splits a word.
        {"END-EXEC", "r73:END w:- r78:EXEC"},
        // Quoted names are names, whatever they spell.
        {"[select] `select` \"select\" 'from'", "b:select r292:select q:select q:from"},
        {"`kvitems` `a b`", "w:kvitems w:a b"},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

// A quote character inside quoted text is written doubled ('', "", ]], ``). Only inside backquotes
// does a backslash escape a backquote or a backslash. A quoted token ends at its closing quote, so
// 'a'b gives two tokens.
TEST(LexerTokens, QuotedTextAndDoubledClosingCharacters) {
    const TokenCase cases[] = {
        {"'it''s'", "q:it's"},
        {"\"say \"\"hi\"\"\"", "q:say \"hi\""},
        {"[a]]b]", "b:a]b"},
        {"`a``b`", "w:a`b"},
        {"`a\\`b` `c\\\\d`", "w:a`b w:c\\d"},
        {"'a\\'", "q:a\\"}, // a backslash is plain text outside backquotes
        {"'' \"\" []", "q: q: b:"},
        {"''''", "q:'"},
        {"'x;y' z", "q:x;y w:z"},
        {"'a\"b' \"c'd\"", "q:a\"b q:c'd"},
        {"'a'b", "q:a w:b"},
        {"'a',", "q:a ,"},
        // A quote inside a word is part of the word.
        {"abc'def' x[1]", "w:abc'def' w:x[1]"},
        {"'line\nbreak'", "q:line\nbreak"},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

// Empty statements before, between and after semicolons are dropped, so "a;;b;" holds two
// statements.
TEST(LexerTokens, StatementsSeparatedBySemicolons) {
    const TokenCase cases[] = {
        {"a;;b;", "w:a ; w:b"},
        {";a", "w:a"},
        {"a ; b ; c", "w:a ; w:b ; w:c"},
        {"a;b", "w:a ; w:b"},
        {"1;2", "i:1 ; i:2"},
        {"", ""},
        {" \t\r\n ", ""},
        {";;;", ""},
        {"-- only a comment", ""},
        {"/* only */ ; -- comments\n;", ""},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

// A sign joins a number only right after an exponent letter; elsewhere "+" and "-" are their own
// word tokens, so "-1" is a minus and an integer. ".5" after "a" reads as a float, "1.2.3" stays
// one float token, and 3000000000 is still tktInt. "--" starts a comment even right after a digit.
TEST(LexerTokens, NumbersAndDots) {
    const TokenCase cases[] = {
        {"1e+5 1.5 .5 1E5 2e-3", "f:1e+5 f:1.5 f:.5 f:1E5 f:2e-3"},
        {"1+2", "i:1 w:+ i:2"},
        {"1-2 1- 2", "i:1 w:- i:2 i:1 w:- i:2"},
        {"1e+5+2", "f:1e+5 w:+ i:2"},
        {"x.y", "w:x . w:y"},
        {"t.[f] t.`f` t.*", "w:t . b:f w:t . w:f w:t . w:*"},
        {"a.5", "w:a f:.5"},
        {"1.2.3", "f:1.2.3"},
        {".. .a", ". . . w:a"},
        {"-1 x=-2", "w:- i:1 w:x w:= w:- i:2"},
        {"12(3)", "i:12 ( i:3 )"},
        {"3000000000", "i:3000000000"},
        {"1,2", "i:1 , i:2"},
        {"1--2\n3", "i:1 i:3"},
        {"1/*c*/2", "i:1 i:2"},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

// Two-character operators are read greedily from the left, so "<<>>" gives "<", "<>" and ">". "!",
// "#", "$", "_" and non-ASCII bytes are word characters, which makes "a!=b" start with the word
// "a!".
TEST(LexerTokens, OperatorsAndWordCharacters) {
    const TokenCase cases[] = {
        {"a<=b a<>b a>=b a||b", "w:a w:<= w:b w:a w:<> w:b w:a w:>= w:b w:a w:|| w:b"},
        {"a<b a>b a|b a=b", "w:a w:< w:b w:a w:> w:b w:a w:| w:b w:a w:= w:b"},
        {"a*b/c a+b a-b", "w:a w:* w:b w:/ w:c w:a w:+ w:b w:a w:- w:b"},
        {"<<>>", "w:< w:<> w:>"},
        {"|||", "w:|| w:|"},
        {"a!=b", "w:a! w:= w:b"},
        {"! =", "w:! w:="},
        {"a_b#c$d!e", "w:a_b#c$d!e"},
        {"\xc4\x8d\xc3\xadslo=1", "w:\xc4\x8d\xc3\xadslo w:= i:1"},
        {"f(a,b)", "w:f ( w:a , w:b )"},
        {"x\ty\rz", "w:x w:y w:z"},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

TEST(LexerTokens, CommentsEndTokens) {
    const TokenCase cases[] = {
        {"a--note\nb", "w:a w:b"},
        {"a/*x*/b", "w:a w:b"},
        {"a/**/b", "w:a w:b"},
        {"a /*/ b */ c", "w:a w:c"},
        {"a /* never closed ; b", "w:a"},
        {"a -- to the end", "w:a"},
        {"a -- ; b\nc", "w:a w:c"},
        {"a/*; ( '*/b", "w:a w:b"},
        {"a - -b", "w:a w:- w:- w:b"},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

// Each statement only needs a net parenthesis depth of zero, whatever the order, so ")(" scans.
// "(a;)" still fails because ";" splits it into two unbalanced statements.
TEST(LexerTokens, ParenthesesBalanceByNetDepth) {
    const TokenCase cases[] = {
        {")(", ") ("},
        {"((a))", "( ( w:a ) )"},
        {"(a) ; )x(", "( w:a ) ; ) w:x ("},
    };
    ExpectTokens(std::begin(cases), std::end(cases));
}

TEST(LexerPositions, LinesAndColumnsOfTokens) {
    struct Case {
        const char* sql;
        int index; // token of the first statement
        int line;
        int column;
    };
    const Case cases[] = {
        {"a--note\nb", 1, 2, 1},
        {"SELECT\n  x,\r\n  y", 3, 3, 3},
        {"a\r\nb", 1, 2, 1},
        {"a\tb", 1, 1, 3},
        {"/* one\ntwo */ x", 0, 2, 8},
        {"'a\nb' c", 1, 2, 4},
        {"[x\n\ny] z", 1, 3, 4},
        {"\xc4\x8d\xc3\xad x", 1, 1, 4}, // a two-byte character takes one column
        {"a<=b", 2, 1, 4},
        {"`p` x", 1, 1, 5},
        {"  ()", 1, 1, 4},
    };
    for (const Case& c : cases) {
        TZDBLexer lexer(c.sql, nullptr);
        ASSERT_GE(lexer.CommandCount(), 1) << c.sql;
        const TToken& token = lexer.Commands(0).Tokens.at(static_cast<size_t>(c.index));
        EXPECT_EQ(token.LineNum, c.line) << c.sql;
        EXPECT_EQ(token.ColumnNum, c.column) << c.sql;
    }
}

// Every message has the form "<text> at line L, column C - Native error: N". A bad number names
// the first character after the digits that cannot belong to them: in "12abc" that is 'a' at
// column 3, and a multibyte character is named whole.
TEST(LexerErrors, EveryErrorNamesLineColumnAndCode) {
    struct Case {
        const char* sql;
        const char* message;
        int32_t code;
    };
    const Case cases[] = {
        {"(a", "Missing symbol ')' at line 1, column 1 - Native error: 30059", 30059},
        {"a)", "Unexpected symbol ')' found at line 1, column 2 - Native error: 30060", 30060},
        {"'abc", "Unterminated string at line 1, column 1 - Native error: 30061", 30061},
        {"12abc", "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062", 30062},
        // The last "(" and the last ")" are named.
        {"(a (b) (c", "Missing symbol ')' at line 1, column 8 - Native error: 30059", 30059},
        {"a)\n b)) (", "Unexpected symbol ')' found at line 2, column 4 - Native error: 30060",
         30060},
        {"(a;)", "Missing symbol ')' at line 1, column 1 - Native error: 30059", 30059},
        {"a; (b", "Missing symbol ')' at line 1, column 4 - Native error: 30059", 30059},
        // Parentheses are checked before quotes.
        {"('abc", "Missing symbol ')' at line 1, column 1 - Native error: 30059", 30059},
        {"a; 'b;c", "Unterminated string at line 1, column 4 - Native error: 30061", 30061},
        {"\"abc", "Unterminated string at line 1, column 1 - Native error: 30061", 30061},
        {"x [abc", "Unterminated string at line 1, column 3 - Native error: 30061", 30061},
        {"x\n  `abc", "Unterminated string at line 2, column 3 - Native error: 30061", 30061},
        {"`abc\\`", "Unterminated string at line 1, column 1 - Native error: 30061", 30061},
        {"'it''", "Unterminated string at line 1, column 1 - Native error: 30061", 30061},
        {"x = :'name", "Unterminated string at line 1, column 5 - Native error: 30061", 30061},
        {"1'", "Invalid numeric symbol ''' at line 1, column 2 - Native error: 30062", 30062},
        {"1.5x", "Invalid numeric symbol 'x' at line 1, column 4 - Native error: 30062", 30062},
        {"\n  7\xc4\x8d",
         "Invalid numeric symbol '\xc4\x8d' at line 2, column 4 - Native error: 30062", 30062},
        {".5a", "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062", 30062},
        {"1.x", "Invalid numeric symbol 'x' at line 1, column 3 - Native error: 30062", 30062},
        {"1[", "Invalid numeric symbol '[' at line 1, column 2 - Native error: 30062", 30062},
    };
    // Message and code are both checked, so a case must fail with exactly this error and place.
    for (const Case& c : cases) {
        TLexResult result = Lex(c.sql);
        EXPECT_EQ(result.Message, c.message) << c.sql;
        EXPECT_EQ(result.Code, c.code) << c.sql;
    }
}
