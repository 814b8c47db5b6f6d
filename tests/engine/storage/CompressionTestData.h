#pragma once
// Inputs for the compression tests: text-like data that compresses well, random bytes that do
// not, and a helper that checks an engine error's text and native code.
#include "engine/base/ZDBException.h"

#include <gtest/gtest.h>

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

} // namespace compression_test
