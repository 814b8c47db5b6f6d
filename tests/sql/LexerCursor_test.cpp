/*
 * Tests the read cursor a TZDBLexer keeps over its statements. A new lexer stands before its first
 * statement (CurrentCommand is -1), so NextCommand must be called before any token can be read.
 * GetNextToken advances and makes the returned token current, LookAhead peeks without moving, and
 * SetPosition jumps to a token index. AddCommand and AddToken build statements by hand instead of
 * scanning text. The last two tests check IsReservedWord and the reserved-word table that
 * FindReservedWord and ReservedWordText read.
 */
#include "LexerTestUtil.h"

#include <gtest/gtest.h>

TEST(LexerCursor, WalksOneStatementAtATime) {
    TZDBLexer lexer("SELECT a, b;\nDELETE", nullptr);
    ASSERT_EQ(lexer.CommandCount(), 2);
    EXPECT_EQ(lexer.CurrentCommand(), -1);
    TToken token;
    // With no current statement every read fails and resets the token to tktNone.
    EXPECT_FALSE(lexer.GetCurrentToken(token));
    EXPECT_EQ(token.TokenType, tktNone);

    // NextCommand moves from -1 to statement 0 and puts the cursor at index 0.
    ASSERT_TRUE(lexer.NextCommand());
    EXPECT_EQ(lexer.GetPosition(), 0);
    ASSERT_TRUE(lexer.GetCurrentToken(token));
    EXPECT_EQ(DescribeToken(token), "r179:SELECT");
    ASSERT_TRUE(lexer.LookAhead(token));
    EXPECT_EQ(DescribeToken(token), "w:a");
    EXPECT_EQ(lexer.GetPosition(), 0); // looking ahead does not move

    // GetNextToken moves, and the token it returns is then the current one.
    ASSERT_TRUE(lexer.GetNextToken(token));
    EXPECT_EQ(DescribeToken(token), "w:a");
    EXPECT_EQ(lexer.GetPosition(), 1);
    ASSERT_TRUE(lexer.GetCurrentToken(token));
    EXPECT_EQ(DescribeToken(token), "w:a");
    ASSERT_TRUE(lexer.GetNextToken(token));
    EXPECT_EQ(DescribeToken(token), ",");
    ASSERT_TRUE(lexer.GetNextToken(token));
    EXPECT_EQ(DescribeToken(token), "w:b");
    // Columns count from 1, so in "SELECT a, b" the b sits at column 11.
    EXPECT_EQ(token.ColumnNum, 11);

    // Past the end: no token, no text, but the line and column of the last token stay, so a
    // parser can say where the statement ended.
    EXPECT_FALSE(lexer.GetNextToken(token));
    EXPECT_EQ(token.TokenType, tktNone);
    EXPECT_EQ(token.Text, "");
    EXPECT_EQ(token.LineNum, 1);
    EXPECT_EQ(token.ColumnNum, 11);
    // The position stops at 4, the token count of the first statement, one past its last index 3.
    EXPECT_EQ(lexer.GetPosition(), 4);
    EXPECT_FALSE(lexer.GetCurrentToken(token));
    EXPECT_EQ(token.TokenType, tktNone);
    EXPECT_FALSE(lexer.LookAhead(token));

    // Moving to the next statement resets the position to 0.
    ASSERT_TRUE(lexer.NextCommand());
    EXPECT_EQ(lexer.CurrentCommand(), 1);
    EXPECT_EQ(lexer.GetPosition(), 0);
    ASSERT_TRUE(lexer.GetCurrentToken(token));
    EXPECT_EQ(DescribeToken(token), "r62:DELETE");
    EXPECT_EQ(token.LineNum, 2);
    // DELETE is the statement's only token, so there is nothing to look ahead to.
    EXPECT_FALSE(lexer.LookAhead(token));

    // After the last statement NextCommand keeps failing, and no token is current there.
    EXPECT_FALSE(lexer.NextCommand());
    EXPECT_FALSE(lexer.NextCommand());
    EXPECT_FALSE(lexer.GetCurrentToken(token));
    EXPECT_EQ(lexer.GetPosition(), 0);
}

TEST(LexerCursor, SavedPositionsRestoreTheCursor) {
    TZDBLexer lexer("a b c", nullptr);
    ASSERT_TRUE(lexer.NextCommand());
    TToken token;
    lexer.GetNextToken(token);
    int32_t saved = lexer.GetPosition();
    lexer.GetNextToken(token);
    lexer.GetNextToken(token);
    // saved is 1, the index reached after one GetNextToken from 0, so restoring it makes "b"
    // current again.
    EXPECT_TRUE(lexer.SetPosition(saved));
    ASSERT_TRUE(lexer.GetCurrentToken(token));
    EXPECT_EQ(token.Text, "b");

    // The overload that takes a token also fills it with the token at the new index.
    EXPECT_TRUE(lexer.SetPosition(0, token));
    EXPECT_EQ(token.Text, "a");
    EXPECT_TRUE(lexer.SetPosition(2, token));
    EXPECT_EQ(token.Text, "c");
    // Index 3 equals the token count, so the call fails, yet GetPosition reports 3 afterwards; -1
    // fails too.
    EXPECT_FALSE(lexer.SetPosition(3, token));
    EXPECT_EQ(token.TokenType, tktNone);
    EXPECT_EQ(lexer.GetPosition(), 3);
    EXPECT_FALSE(lexer.SetPosition(-1, token));
    EXPECT_EQ(token.TokenType, tktNone);
    // From index 1, LookAhead reads index 2.
    EXPECT_TRUE(lexer.SetPosition(1));
    EXPECT_TRUE(lexer.LookAhead(token));
    EXPECT_EQ(token.Text, "c");
}

// Whitespace, bare semicolons and comments produce no tokens, and a statement without tokens is
// not recorded, so even SetPosition(0) fails.
TEST(LexerCursor, TextWithoutTokensHasNoStatements) {
    for (const char* sql : {"", "  ", "; ;", "/* x */", "-- x"}) {
        TZDBLexer lexer(sql, nullptr);
        EXPECT_EQ(lexer.CommandCount(), 0) << sql;
        EXPECT_FALSE(lexer.NextCommand()) << sql;
        TToken token;
        EXPECT_FALSE(lexer.GetCurrentToken(token)) << sql;
        EXPECT_FALSE(lexer.SetPosition(0)) << sql;
    }
}

// A lexer built without text starts with no statements.
TEST(LexerCursor, StatementsAssembledFromTokens) {
    TZDBLexer lexer;
    EXPECT_EQ(lexer.CommandCount(), 0);
    EXPECT_FALSE(lexer.NextCommand());

    TZDBLexer source("DELETE FROM t", nullptr);
    // AddCommand opens a statement and makes it current, and AddToken appends to it.
    lexer.AddCommand();
    for (TToken token : source.Commands(0).Tokens) {
        lexer.AddToken(token);
        token.Text = "changed"; // the lexer keeps its own copy
    }
    EXPECT_EQ(DescribeLexer(lexer), "r62:DELETE r90:FROM w:t");
    EXPECT_EQ(lexer.CurrentCommand(), 0);
    TToken token;
    ASSERT_TRUE(lexer.GetCurrentToken(token));
    EXPECT_EQ(token.Text, "DELETE");

    // The new empty statement 1 becomes current, so there is no current token until one is added.
    lexer.AddCommand();
    EXPECT_EQ(lexer.CurrentCommand(), 1);
    EXPECT_FALSE(lexer.GetCurrentToken(token));
    lexer.AddToken(source.Commands(0).Tokens[2]);
    EXPECT_EQ(DescribeLexer(lexer), "r62:DELETE r90:FROM w:t ; w:t");
}

// With no statement open, AddToken creates one first.
TEST(LexerCursor, AddTokenWithoutAStatementStartsOne) {
    TZDBLexer lexer;
    TToken token;
    token.TokenType = tktString;
    token.Text = "x";
    lexer.AddToken(token);
    EXPECT_EQ(DescribeLexer(lexer), "w:x");
}

// IsReservedWord is static. rwAny matches a token of any reserved word. The backquoted `select` is
// a reserved-word token of another number (LexerTokens shows r292), so it matches rwAny but not
// rwSELECT. The bracketed name and selectx match neither.
TEST(LexerCursor, IsReservedWord) {
    TZDBLexer lexer("SELECT from `select` [select] selectx", nullptr);
    const auto& tokens = lexer.Commands(0).Tokens;
    struct Case {
        size_t index;
        int16_t word;
        bool expected;
    };
    const Case cases[] = {
        {0, rwSELECT, true},  {0, rwFROM, false}, {0, rwAny, true},     {1, rwFROM, true},
        {2, rwSELECT, false}, {2, rwAny, true},   {3, rwSELECT, false}, {3, rwAny, false},
        {4, rwSELECT, false}, {4, rwAny, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TZDBLexer::IsReservedWord(tokens[c.index], c.word), c.expected)
            << c.index << " " << c.word;
}

// Lookup ignores letter case and needs the whole word, so an extra trailing S finds nothing. Empty
// or unknown text gives rwNone.
TEST(ReservedWords, NumbersAndSpellings) {
    EXPECT_EQ(FindReservedWord("ACTION"), 1);
    EXPECT_EQ(FindReservedWord("select"), 179);
    EXPECT_EQ(FindReservedWord("RndUp"), 291);
    EXPECT_EQ(FindReservedWord("END-EXEC"), rwEND_EXEC);
    EXPECT_EQ(FindReservedWord("BLOBCOMPRESSIONALGORITHM"), rwBLOBCOMPRESSIONALGORITHM);
    EXPECT_EQ(FindReservedWord("BLOBCOMPRESSIONALGORITHMS"), rwNone);
    EXPECT_EQ(FindReservedWord(""), rwNone);
    EXPECT_EQ(FindReservedWord("kvitems"), rwNone);
    // Every number from 1 to kReservedWordCount maps to a text that looks up to the same number,
    // so the numbers have no gaps and no two share a spelling.
    for (int16_t word = 1; word <= kReservedWordCount; ++word)
        EXPECT_EQ(FindReservedWord(ReservedWordText(word)), word) << ReservedWordText(word);
    EXPECT_EQ(ReservedWordText(0), "");
    EXPECT_EQ(ReservedWordText(rwNone), "");
}
