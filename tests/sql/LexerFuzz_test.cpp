// Random texts against the lexer and the date patterns: any text ends in statements of tokens or
// in an engine error, never in a crash, a hang or another exception. A fixed seed and a few
// thousand texts run with the tests; ORLIVO_FUZZ_SECONDS=<n> keeps going for n seconds with a
// time-based seed (printed, so a failure can be repeated with ORLIVO_FUZZ_SEED=<seed>).
#include "LexerTestUtil.h"

#include "engine/values/ZDBSQLParams.h"
#include "sql/DateFormater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Pieces of SQL that steer the scanner into each of its states.
const std::vector<std::string> kSqlPieces = {
    "SELECT", "from", "a",  "x1", "_",  "#",  "!",   "\xc4\x8d", "0",  "7",  "12", ".",
    ".5",     "1e",   "E",  "+",  "-",  "*",  "/",   "=",        "<",  ">",  "|",  "(",
    ")",      ",",    ";",  ":",  "?",  ":a", ":'a", ":\"b",     ":[", "'",  "\"", "`",
    "[",      "]",    "\\", "''", "--", "/*", "*/",  " ",        "\t", "\r", "\n",
};

// Pieces of date patterns and of the texts they read.
const std::vector<std::string> kDatePieces = {
    "YYYY", "YY",   "YEAR", "Q",    "MONTH", "MON", "MM",    "M",        "RM",   "DDD", "DD", "DAY",
    "DY",   "DW",   "D",    "HH12", "HH24",  "HH",  "H12",   "H24",      "H",    "NN",  "N",  "SS",
    "S",    "AMPM", "AM",   "PM",   "-",     ":",   " ",     "'",        "\"",   "0",   "1",  "2",
    "9",    "12",   "2024", "XII",  "IV",    "May", "leden", "\xc4\x8d", "\xc4",
};

// Up to maxPieces pieces, now and then a random byte (a zero byte included).
std::string RandomText(std::mt19937& random, const std::vector<std::string>& pieces,
                       size_t maxPieces) {
    std::uniform_int_distribution<size_t> count(0, maxPieces);
    std::uniform_int_distribution<size_t> piece(0, pieces.size());
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    for (size_t n = count(random); n > 0; --n) {
        size_t p = piece(random);
        if (p == pieces.size())
            text += static_cast<char>(byte(random));
        else
            text += pieces[p];
    }
    return text;
}

void CheckLexer(TZDBLexer& lexer) {
    for (int32_t c = 0; c < lexer.CommandCount(); ++c) {
        const TSQLCommand& command = lexer.Commands(c);
        ASSERT_GT(command.TokenCount(), 0);
        std::tuple<int32_t, int32_t> previous{0, 0};
        for (const TToken& token : command.Tokens) {
            ASSERT_GE(token.TokenType, tktString);
            ASSERT_LE(token.TokenType, tktDot);
            ASSERT_GE(token.LineNum, 1);
            ASSERT_GE(token.ColumnNum, 1);
            std::tuple<int32_t, int32_t> here{token.LineNum, token.ColumnNum};
            ASSERT_LT(previous, here);
            previous = here;
            ASSERT_EQ(token.TokenType == tktParameter, token.ParamValue != nullptr);
            if (token.ReservedWord != rwNone) {
                ASSERT_EQ(token.TokenType, tktReservedWord);
            }
        }
    }
    // Walk every statement the way the parsers do.
    TToken token;
    while (lexer.NextCommand()) {
        int32_t steps = 0;
        while (lexer.GetNextToken(token))
            ASSERT_LT(++steps, 1 << 20);
        lexer.SetPosition(0, token);
    }
}

void LexOne(const std::string& text, const TZDBSQLParams& params) {
    static const std::set<int32_t> lexerCodes = {30059, 30060, 30061, 30062, 30358};
    try {
        TZDBLexer lexer(text, &params);
        CheckLexer(lexer);
    } catch (const EZDBException& e) {
        ASSERT_TRUE(lexerCodes.count(e.NativeError())) << e.Message();
    }
}

void ParseOne(const TDateFormater& formater, const std::string& text) {
    static const std::set<int32_t> dateCodes = {30129, 30131};
    try {
        formater.ParseText(text);
    } catch (const EZDBException& e) {
        ASSERT_TRUE(dateCodes.count(e.NativeError())) << e.Message();
    }
}

// A random pattern formats a random date-time, then reads back its own text and a random one.
void DateOne(const std::string& pattern, const std::string& text, double value) {
    TDateFormater formater(pattern);
    formater.GetWidth();
    formater.GetResultType();
    ParseOne(formater, formater.FormatValue(value));
    ParseOne(formater, text);
}

} // namespace

TEST(LexerFuzz, RandomTextsEndInTokensOrEngineErrors) {
    TZDBSQLParams params;
    params.AddParam().Name = "a";
    params.AddParam().Name = "b";
    params.AddParam().SetAsInteger(3);

    const char* seconds = std::getenv("ORLIVO_FUZZ_SECONDS");
    const char* seedText = std::getenv("ORLIVO_FUZZ_SEED");
    auto seed = seedText  ? std::strtoull(seedText, nullptr, 10)
                : seconds ? static_cast<unsigned long long>(
                                std::chrono::steady_clock::now().time_since_epoch().count())
                          : 20240229ULL;
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(seconds ? std::atoi(seconds) : 0);
    std::uniform_real_distribution<double> dates(-800000.0, 3000000.0);

    long runs = 0;
    do {
        for (int i = 0; i < 2000; ++i, ++runs) {
            std::string text = RandomText(random, kSqlPieces, 40);
            LexOne(text, params);
            if (HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << " text [" << text << "]";
                return;
            }
            std::string pattern = RandomText(random, kDatePieces, 8);
            DateOne(pattern, RandomText(random, kDatePieces, 8), dates(random));
            if (HasFatalFailure()) {
                ADD_FAILURE() << "seed " << seed << " pattern [" << pattern << "]";
                return;
            }
        }
    } while (seconds && std::chrono::steady_clock::now() < until);
    if (seconds)
        std::printf("fuzz seed %llu: %ld texts\n", static_cast<unsigned long long>(seed), runs);
}
