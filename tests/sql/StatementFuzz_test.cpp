// Random token texts against the statement parser (the fuzz_statement harness's path): every
// statement parses into a command or ends in an engine error, never in a crash, a hang or
// another exception. A fixed seed runs with the tests; ORLIVO_FUZZ_SECONDS=<n> keeps going for
// n seconds with a time-based seed (printed; repeat with ORLIVO_FUZZ_SEED=<seed>).
#include "engine/base/ZDBException.h"
#include "sql/Lexer.h"
#include "sql/SQLCommand.h"
#include "sql/SQLProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kPieces = {
    "SELECT",      "SELECT",  "*",         "a",         "b",         "t",
    "u",           "x",       "FROM",      "FROM",      "WHERE",     ",",
    ",",           "(",       "(",         ")",         ")",         ".",
    "AS",          "ALL",     "DISTINCT",  "TOP",       "1",         "2",
    "INTO",        "MEMORY",  "IMMEDIATE", "\"f.zdb\"", "PASSWORD",  "'pw'",
    "JOIN",        "INNER",   "LEFT",      "RIGHT",     "FULL",      "OUTER",
    "CROSS",       "NATURAL", "ON",        "USING",     "=",         "<",
    "AND",         "OR",      "NOT",       "IN",        "EXISTS",    "ANY",
    "GROUP",       "BY",      "HAVING",    "COUNT",     "ORDER",     "ASC",
    "DESC",        "UNION",   "EXCEPT",    "MINUS",     "INTERSECT", "CORRESPONDING",
    "LASTAUTOINC", "CREATE",  "TABLE",     "DROP",      "INDEX",     "RENAME",
    "INSERT",      ";",
};

std::string RandomText(std::mt19937& random) {
    std::string text;
    const size_t pieces = 1 + random() % 24;
    for (size_t i = 0; i < pieces; ++i)
        text += kPieces[random() % kPieces.size()] + " ";
    return text;
}

// Parses every statement of the text; false when something other than an engine error came.
bool ParseText(const std::string& text, std::string& failure) {
    try {
        TZDBLexer lexer(text, nullptr);
        while (lexer.NextCommand()) {
            try {
                TZDBLocalSQLProcessor::ParseStatement(lexer, nullptr);
            } catch (const EZDBException&) {
            }
        }
    } catch (const EZDBException&) {
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
    return true;
}

void RunTexts(std::mt19937& random, int texts) {
    for (int i = 0; i < texts; ++i) {
        const std::string text = RandomText(random);
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        EXPECT_TRUE(ParseText(text, failure)) << text << ": " << failure;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << text;
    }
}

} // namespace

TEST(StatementFuzz, RandomTextsParseOrGiveEngineErrors) {
    std::mt19937 random(20261217);
    RunTexts(random, 3000);
    if (const char* seconds = std::getenv("ORLIVO_FUZZ_SECONDS")) {
        const char* given = std::getenv("ORLIVO_FUZZ_SEED");
        const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                                    : static_cast<uint32_t>(std::random_device{}());
        std::printf("seed %u\n", seed);
        random.seed(seed);
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
        while (std::chrono::steady_clock::now() < end)
            RunTexts(random, 100);
    }
}

// The deepest texts the limits let through: nested SELECTs up to their limit, each holding an
// expression nested up to the expression parser's own limit.
TEST(StatementFuzz, DeepestNestingEndsInAnErrorNotACrash) {
    std::string deep;
    for (int level = 0; level < 20; ++level)
        deep += "SELECT a FROM t WHERE " + std::string(250, '(') + "a = 1" + std::string(250, ')') +
                " AND a IN (";
    deep += "SELECT a FROM t" + std::string(20, ')');
    std::string failure;
    EXPECT_TRUE(ParseText(deep, failure)) << failure;
}

// Found by fuzz_statement: names that are not valid UTF-8 were compared through the locale's
// case mapping, which refused them with a non-engine error.
TEST(StatementFuzz, NamesThatAreNotUtf8) {
    for (const char* text : {"SELECT \xff\xff"
                             "2, \xff\xff"
                             "2 FROM t",
                             "SELECT a AS \xc3 FROM t WHERE \xc3 = 1 ORDER BY \xc3"}) {
        std::string failure;
        EXPECT_TRUE(ParseText(text, failure)) << text << ": " << failure;
    }
}
