#pragma once
// Format: the class library's printf-like formatting with checked arguments.
//
// A directive is "%" [index ":"] ["-"] [width | "*"] ["." precision | ".*"] type, with the types
// d (signed decimal; precision = minimum digits), u (unsigned decimal), x (hexadecimal), s (text;
// precision = maximum characters), f, e, g, n (numbers with thousands separators), and "%%".
// A directive whose argument is missing or of the wrong kind throws EFormatError, so callers
// can fall back to a text of their own instead of printing garbage.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

class TFormatArg {
public:
    enum class Kind { Integer, Float, Text };

    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    TFormatArg(T value) : kind_(Kind::Integer), integer_(static_cast<int64_t>(value)) {}
    TFormatArg(bool value) : kind_(Kind::Integer), integer_(value ? 1 : 0) {}
    TFormatArg(double value) : kind_(Kind::Float), float_(value) {}
    TFormatArg(long double value) : kind_(Kind::Float), float_(static_cast<double>(value)) {}
    TFormatArg(const char* value) : kind_(Kind::Text), text_(value ? value : "") {}
    TFormatArg(std::string value) : kind_(Kind::Text), text_(std::move(value)) {}
    TFormatArg(std::string_view value) : kind_(Kind::Text), text_(value) {}

    Kind GetKind() const { return kind_; }
    int64_t Integer() const { return integer_; }
    double Float() const { return float_; }
    const std::string& Text() const { return text_; }

private:
    Kind kind_;
    int64_t integer_ = 0;
    double float_ = 0;
    std::string text_;
};

class EFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Format(std::string_view format, std::initializer_list<TFormatArg> args);
