#pragma once
// TZDBSessionNamedObjectSequenceValue: the last value a session drew from one sequence or
// auto-increment field, kept by the session so that it can ask for "its" last value later.
#include <cstdint>
#include <string>

struct TZDBSessionNamedObjectSequenceValue {
    // -1: the sequence is known by name only.
    int32_t ObjectID = -1;
    std::string ObjectName; // up to 255 characters
    int64_t Value = 0;
};
