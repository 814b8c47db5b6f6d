#pragma once
// Builders of values from raw bytes and a description of a value read from its raw bytes, so
// that conversion tests do not judge a conversion by another conversion.
#include "engine/base/ZDBException.h"
#include "engine/values/ValueBytes.h"
#include "engine/values/ValueConversion.h"
#include "engine/values/ZDBVariant.h"
#include "platform/text/CodePage.h"
#include "platform/text/UserLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace testvalues {

inline TZDBVariant Raw(uint8_t type, const void* bytes, int32_t size) {
    TZDBVariant v(type);
    v.SetData(bytes, size, true, type);
    return v;
}

inline TZDBVariant Int(uint8_t type, int64_t value) {
    uint8_t raw[8];
    zdb::StoreIntegerValue(type, raw, value);
    return Raw(type, raw, zdb::FixedValueSize(type));
}

inline TZDBVariant Flt(uint8_t type, long double value) {
    uint8_t raw[10];
    zdb::StoreFloatValue(type, raw, value);
    return Raw(type, raw, zdb::FixedValueSize(type));
}

inline TZDBVariant Txt(uint8_t type, const std::string& utf8) {
    return IsBaseWideTextLikeType(type) ? MakeWideText(type, Utf8ToWide(utf8))
                                        : MakeAnsiText(type, Utf8ToAnsi(utf8));
}

inline int32_t Day(int y, int m, int d) {
    int32_t n = 0;
    EXPECT_TRUE(TryEncodeDayNumber(y, m, d, n));
    return n;
}

inline TZDBVariant DateV(int32_t day) {
    TZDBVariant v(bftDate);
    v.SetAsDateNumber(day);
    return v;
}

inline TZDBVariant TimeV(int32_t ms) {
    TZDBVariant v(bftTime);
    v.SetAsTimeMs(ms);
    return v;
}

inline TZDBVariant Stamp(int32_t day, int32_t ms) {
    TZDBVariant v(bftDateTime);
    v.SetAsTimeStamp({day, ms});
    return v;
}

inline TZDBVariant Logic(bool value) {
    TZDBVariant v(bftLogical);
    v.SetAsLogical(value);
    return v;
}

// The value as read from its bytes: "NULL", integers in decimal, floats with %.17Lg, texts as
// UTF-8 in quotes, "D<day>", "T<ms>", "D<day>T<ms>", "true"/"false", bytes in hex.
inline std::string Describe(const TZDBVariant& v) {
    if (v.IsNull()) return "NULL";
    uint8_t t = v.DataType();
    const uint8_t* d = v.Data();
    char buf[64];
    if (IsBaseIntegerType(t)) return std::to_string(zdb::LoadIntegerValue(t, d));
    if (IsBaseFloatType(t) || t == bftCurrency) {
        std::snprintf(buf, sizeof buf, "%.17Lg", zdb::LoadFloatValue(t, d));
        return buf;
    }
    if (IsBaseTextLikeType(t)) {
        std::string text = IsBaseWideTextLikeType(t) ? WideToUtf8(TextAsWide(t, d, v.Size()))
                                                     : AnsiToUtf8(TextAsAnsi(t, d, v.Size()));
        return "'" + text + "'";
    }
    if (t == bftDate) return "D" + std::to_string(zdb::LoadLE<int32_t>(d));
    if (t == bftTime) return "T" + std::to_string(zdb::LoadLE<int32_t>(d));
    if (t == bftDateTime)
        return "D" + std::to_string(zdb::LoadLE<int32_t>(d)) + "T" +
               std::to_string(zdb::LoadLE<int32_t>(d + 4));
    if (t == bftLogical) {
        int16_t bits = zdb::LoadLE<int16_t>(d);
        return bits == 0 ? "false" : bits == -1 ? "true" : "true?";
    }
    std::string hex;
    for (int32_t i = 0; i < v.Size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", d[i]);
        hex += buf;
    }
    return "x" + hex;
}

// Runs f; returns "" when it succeeds, else the engine error's message.
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EZDBException& e) {
        return e.Message();
    }
    return "";
}

class CzechLocale : public testing::Test {
protected:
    void SetUp() override { SetUserLocale("cs_CZ"); }
    void TearDown() override { SetUserLocale(""); }
};

} // namespace testvalues
