#pragma once
// The engine error a piece of test code raises: its text without the " - Native error: " tail,
// and its native code; {"no error", 0} when it raises none.
#include "engine/base/ZDBException.h"

#include <cstdint>
#include <string>
#include <utility>

template <typename Body> std::pair<std::string, int32_t> ErrorOf(Body body) {
    try {
        body();
    } catch (const EZDBException& e) {
        const std::string text = e.Message();
        return {text.substr(0, text.find(" - Native error: ")), e.NativeError()};
    }
    return {"no error", 0};
}
