/*
 * Checks how EZDBException builds its message, which is the text followed by " - Native error: "
 * and the code in five places, and how Format expands its directives. A format that does not fit
 * its arguments still gives an exception: its message keeps the raw format and adds that the
 * arguments are invalid.
 */
#include "engine/base/ZDBException.h"

#include <gtest/gtest.h>

TEST(EZDBException, PlainMessagePadsCodeWithZeros) {
    EZDBException e("Database is locked", 20230);
    EXPECT_STREQ(e.what(), "Database is locked - Native error: 20230");
    EXPECT_EQ(e.NativeError(), 20230);
    // The plain constructor pads with zeros: 42 becomes 00042, while 20230 already fills all five
    // places.
    EXPECT_EQ(EZDBException("x", 42).Message(), "x - Native error: 00042");
}

TEST(EZDBException, FormattedMessageRightAlignsCode) {
    EZDBException e(2156, "Page %d of %s", {7, "file"});
    // The formatted constructor pads with spaces instead, so 2156 becomes " 2156".
    EXPECT_EQ(e.Message(), "Page 7 of file - Native error:  2156");
}

TEST(EZDBException, FormatThatDoesNotFitItsArguments) {
    struct Case {
        const char* format;
        std::initializer_list<TFormatArg> args;
    };
    for (const Case& c : {Case{"Page %d", {"seven"}}, Case{"Pages %d and %d", {1}},
                          Case{"Name %s", {3}}, Case{"Bad %q", {3}}}) {
        EZDBException e(30001, c.format, c.args);
        EXPECT_EQ(e.Message(),
                  std::string(c.format) + " Arguments are invalid! - Native error: 30001");
    }
}

TEST(Format, DirectivesOfTheClassLibrary) {
    EXPECT_EQ(Format("%.5d|%5d|%-4d|", {42, 42, 7}), "00042|   42|7   |");
    EXPECT_EQ(Format("%x %s %.2s %%", {255, "abc", "abc"}), "FF abc ab %");
    EXPECT_EQ(Format("%1:s %0:s", {"a", "b"}), "b a");
    EXPECT_EQ(Format("%.2f %n", {1.5, 1234567.0}), "1.50 1,234,567.00");
}
