#include "platform/text/UserLocale.h"
#include "sql/LikePattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

class LikePatternTest : public ::testing::Test {
protected:
    void SetUp() override { SetUserLocale("cs_CZ"); }
    void TearDown() override { SetUserLocale(""); }
};

// The matcher against the plain recursive reading of the rules, on random values and patterns
// over a small alphabet (with the escape, letters in both cases and a Czech letter), narrow and
// wide, with and without case.
TEST_F(LikePatternTest, AgreesWithTheReferenceOnRandomPatterns) {
    std::mt19937 random(1234);
    const std::u16string alphabet = u"aAb%_!\u010d\u010c";
    auto text = [&](size_t maxLength) {
        std::u16string s;
        const size_t length = random() % (maxLength + 1);
        for (size_t i = 0; i < length; ++i)
            s.push_back(alphabet[random() % alphabet.size()]);
        return s;
    };
    for (int i = 0; i < 4000; ++i) {
        const std::u16string pattern = text(7);
        std::u16string value = text(8);
        const bool ignoreCase = i % 2 == 0, escape = i % 3 == 0;
        const bool expected = ReferenceLikeMatch(value, pattern, u'!', escape, ignoreCase);
        TLikePattern wide;
        wide.Compile(pattern, u'!', escape, ignoreCase);
        EXPECT_EQ(wide.Matches(value), expected) << i;
        // The same texts in Windows-1250: U+010D is 0xE8, U+010C 0xC8.
        auto narrow = [](const std::u16string& s) {
            std::string out;
            for (char16_t c : s)
                out.push_back(c == u'\u010d' ? '\xe8' : c == u'\u010c' ? '\xc8' : char(c));
            return out;
        };
        TLikePattern ansi;
        ansi.Compile(narrow(pattern), u'!', escape, ignoreCase);
        EXPECT_EQ(ansi.Matches(narrow(value)), expected) << i;
    }
}

TEST_F(LikePatternTest, AHostilePatternAnswersAtOnce) {
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "%a";
    pattern += "%x";
    const std::string value(20000, 'a');
    TLikePattern like;
    like.Compile(pattern, 0, false, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(like.Matches(value));
    EXPECT_TRUE(like.Matches(value + "x"));
    TLikePattern runs;
    runs.Compile(std::string(5000, '%') + "x", 0, false, false);
    EXPECT_FALSE(runs.Matches(value));
    // Seconds would mean the exponential walk; the polynomial one takes milliseconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

} // namespace
