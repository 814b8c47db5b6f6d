#pragma once
// Inputs for the compression tests: text-like data that compresses well, random bytes that do
// not, and a helper that checks an engine error's text and native code.
#include "engine/base/ZDBException.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace compression_test {

// Words from a small vocabulary in sentences, as catalogue names and descriptions look.
inline std::vector<uint8_t> TextLike(size_t size, uint32_t seed = 7) {
    static const char* const words[] = {
        "sword",   "shield",  "of",     "the",   "ancient", "dragon", "blue",  "robe",
        "leather", "boots",   "ring",   "magic", "staff",   "wooden", "chair", "table",
        "potion",  "healing", "scroll", "iron",  "helmet",  "golden", "crown", "tile",
        "art",     "gump",    "floor",  "wall",  "stone",   "grass",  "water", "tree"};
    std::mt19937 random(seed);
    std::vector<uint8_t> text;
    text.reserve(size + 16);
    while (text.size() < size) {
        const int length = 3 + static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i) {
            const std::string word = words[random() % std::size(words)];
            text.insert(text.end(), word.begin(), word.end());
            text.push_back(i + 1 < length ? ' ' : '.');
        }
        text.push_back('\n');
    }
    text.resize(size);
    return text;
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 11) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Runs the action and expects an EZDBException with this text (before " - Native error: ")
// and native code.
inline void ExpectError(const std::function<void()>& action, const std::string& text,
                        int32_t code) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const EZDBException& e) {
        const std::string message = e.Message();
        EXPECT_EQ(message.substr(0, message.find(" - Native error: ")), text);
        EXPECT_EQ(e.NativeError(), code) << message;
    }
}

// Runs the action and expects an EZDBException whose text starts with this prefix.
inline void ExpectErrorPrefix(const std::function<void()>& action, const std::string& prefix,
                              int32_t code) {
    try {
        action();
        ADD_FAILURE() << "no error, expected: " << prefix;
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix) << e.Message();
        EXPECT_EQ(e.NativeError(), code) << e.Message();
    }
}

// True when zlib's inflate (Adler-32 checked) gives `bytes` at that expected size from the zlib
// stream once the four bytes at some place after its header are the Adler-32 of `bytes`: the
// stream differs from a good one in its trailer only.
inline bool InflatesWithMendedTrailer(const std::vector<uint8_t>& packed,
                                      const std::vector<uint8_t>& bytes, int32_t expectedSize) {
    const uLong check =
        adler32(adler32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    for (size_t at = 2; at + 4 <= packed.size(); ++at) {
        std::vector<uint8_t> mended = packed;
        for (int i = 0; i < 4; ++i)
            mended[at + i] = static_cast<uint8_t>(check >> (24 - 8 * i));
        std::vector<uint8_t> out(static_cast<size_t>(expectedSize));
        uLongf size = static_cast<uLongf>(out.size());
        if (uncompress(out.data(), &size, mended.data(), static_cast<uLong>(mended.size())) ==
                Z_OK &&
            std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), bytes.begin(),
                       bytes.end()))
            return true;
    }
    return false;
}

} // namespace compression_test
