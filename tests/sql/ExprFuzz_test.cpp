// Random token texts against the expression parser and evaluation: any text ends in a value or
// in an engine error, never in a crash, a hang or another exception. A fixed seed and a few
// thousand texts run with the tests; ORLIVO_FUZZ_SECONDS=<n> keeps going for n seconds with a
// time-based seed (printed, so a failure can be repeated with ORLIVO_FUZZ_SEED=<seed>).
#include "ExprTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

namespace {

// Pieces that steer the parser into each of its rules.
const std::vector<std::string> kPieces = {
    "cislo",
    "jmeno",
    "hex",
    "cena",
    "wjmeno",
    "nosuch",
    "1",
    "2.5",
    "0",
    "'a%'",
    "'_b'",
    "''",
    "\"Tile\"",
    "NULL",
    "TRUE",
    "FALSE",
    "(",
    ")",
    "(",
    ")",
    ",",
    "+",
    "-",
    "*",
    "/",
    "||",
    "=",
    "<>",
    "<",
    ">=",
    "AND",
    "OR",
    "NOT",
    "IS",
    "UNKNOWN",
    "LIKE",
    "ESCAPE",
    "'!'",
    "IN",
    "BETWEEN",
    "EXISTS",
    "SELECT",
    "ALL",
    "ANY",
    "CASE",
    "WHEN",
    "THEN",
    "ELSE",
    "END",
    "CAST",
    "AS",
    "VARCHAR",
    "(3)",
    "COALESCE",
    "UPPER",
    "LOWER",
    "TRIM",
    "SUBSTRING",
    "FROM",
    "FOR",
    "POS",
    "LENGTH",
    "ROUND",
    "HALFUP",
    "POWER",
    "SQRT",
    "ABS",
    "COUNT",
    "SUM",
    "DISTINCT",
    "DATE",
    "'2024-01-02'",
    "TIME",
    "TODATE",
    "TOSTRING",
    "'YYYY'",
    "EXTRACT",
    "YEAR",
    "ROWNUM",
    "MIMETOBIN",
    "`x`",
    ".",
    "[a]",
    "2147483647",
    "99999999999999999999",
    "1e400",
    "-",
};

std::string RandomText(std::mt19937& random) {
    std::string text;
    const size_t pieces = 1 + random() % 14;
    for (size_t i = 0; i < pieces; ++i) {
        text += kPieces[random() % kPieces.size()];
        text += ' ';
    }
    return text;
}

void RunTexts(std::mt19937& random, int texts) {
    const TExprRow rows[] = {{5, "Long Sword", "A1", 12.5}, {}};
    for (int i = 0; i < texts; ++i) {
        const std::string text = RandomText(random);
        const auto start = std::chrono::steady_clock::now();
        try {
            EvaluateText(text, rows[i % 2], i % 3 == 0, i % 5 == 0);
        } catch (const std::exception& e) {
            ADD_FAILURE() << text << ": " << e.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << text;
    }
}

TEST(ExprFuzz, RandomTextsGiveValuesOrEngineErrors) {
    SetUserLocale("cs_CZ");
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
        while (std::chrono::steady_clock::now() < end && !HasFailure())
            RunTexts(random, 1000);
    }
    SetUserLocale("");
}

} // namespace
