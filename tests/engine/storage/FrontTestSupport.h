#pragma once
// Helpers for tests of the database file and its front area: whole-file byte access and the
// expectation of an engine error with its exact message.
#include "engine/base/ZDBException.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Runs `body` and checks it raises EZDBException with this code and message (the message
// without its " - Native error: ..." tail when `message` is given).
template <typename Body>
void ExpectEngineError(Body body, int32_t code, const std::string& message = {}) {
    try {
        body();
        ADD_FAILURE() << "no EZDBException, expected code " << code;
    } catch (const EZDBException& e) {
        EXPECT_EQ(e.NativeError(), code) << e.what();
        const std::string text = e.what();
        if (!message.empty()) {
            EXPECT_EQ(text.substr(0, text.rfind(" - Native error: ")), message);
        }
    }
}
