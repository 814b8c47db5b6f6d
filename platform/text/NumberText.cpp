/*
 * Converts between numbers and their text in a TFormatSettings locale. FloatToStr and CurrToStr
 * print in the C form with snprintf, then WithSeparator swaps the point for the locale's decimal
 * separator. TryTextToFloat goes the other way: it copies the characters it accepts into a C-form
 * string for strtold. TryStrToCurr adds a magnitude bound on top of TryTextToFloat, and
 * TryStrToInt64 parses by itself with an exact overflow check.
 */
#include "platform/text/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kPrecision = 15;

// Only the first '.' is replaced, and snprintf writes at most one; the scientific form keeps its
// 'E' and gets the separator too.
std::string WithSeparator(std::string text, const TFormatSettings& settings) {
    size_t dot = text.find('.');
    if (dot != std::string::npos) text.replace(dot, 1, settings.DecimalSeparator);
    return text;
}

} // namespace

std::string FloatToStr(long double value, const TFormatSettings& settings) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*Le", kPrecision - 1, value);
    // buf: [-]d.ddddddddddddddde[+-]xx
    std::string text(buf);
    bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    size_t e = text.find('e');
    // Example: 1234.5 prints as 1.23450000000000e+03, so exponent is 4 and digits, once its zeros
    // are trimmed, is 12345; the fixed branch then writes 1234 and .5.
    int exponent = std::atoi(text.c_str() + e + 1) + 1; // value = 0.DIGITS * 10^exponent
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out;
    // Scientific when the value is at least 1e15 or below 1e-5: 1e-5 gives exponent -4 and prints
    // 0.00001, while 1e-6 gives -5 and prints 1E-6, with no plus sign or padding in the exponent.
    if (exponent > kPrecision || exponent < -4) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent - 1);
    } else if (exponent <= 0) {
        out = "0." + std::string(static_cast<size_t>(-exponent), '0') + digits;
    } else {
        // An integer value with fewer digits than its exponent is padded with zeros: 1e10 has
        // digits 1 and exponent 11, so ten zeros follow.
        if (digits.size() < static_cast<size_t>(exponent))
            digits.append(static_cast<size_t>(exponent) - digits.size(), '0');
        out = digits.substr(0, static_cast<size_t>(exponent));
        if (digits.size() > static_cast<size_t>(exponent))
            out += "." + digits.substr(static_cast<size_t>(exponent));
    }
    return WithSeparator((negative ? "-" : "") + out, settings);
}

std::string CurrToStr(double amount, const TFormatSettings& settings) {
    if (!std::isfinite(amount)) return FloatToStr(amount, settings);
    char buf[400];
    // The large buffer holds %.4f of any finite double, whose integer part can run to hundreds of
    // digits.
    std::snprintf(buf, sizeof buf, "%.4f", std::round(amount * 10000.0) / 10000.0);
    std::string text(buf);
    // %.4f always writes a point, so trimming stops there: 100.0000 becomes 100 and 12.5000
    // becomes 12.5.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    // A small negative such as -0.00001 rounds to -0 and prints as -0.0000, which trims to -0.
    if (text == "-0") text = "0";
    return WithSeparator(text, settings);
}

bool TryTextToFloat(std::string_view text, std::string_view decimalSeparator, long double& value) {
    size_t i = 0, n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    while (n > i && text[n - 1] == ' ')
        --n;
    std::string plain; // the number in the C locale's form, for strtold
    if (i < n && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    size_t mantissaDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        plain += text[i++], ++mantissaDigits;
    // An empty separator allows no fractional part. Digits on either side count, so with a comma
    // both ,5 and 5, pass, but a bare separator does not.
    if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
        i += decimalSeparator.size();
        plain += '.';
        while (i < n && text[i] >= '0' && text[i] <= '9')
            plain += text[i++], ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        plain += text[i++];
        if (i < n && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        size_t exponentDigits = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            plain += text[i++], ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != n) return false;
    errno = 0;
    long double parsed = std::strtold(plain.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(parsed)) return false;
    value = parsed;
    return true;
}

bool TryStrToCurr(std::string_view text, double& amount, const TFormatSettings& settings) {
    long double value;
    if (!TryTextToFloat(text, settings.DecimalSeparator, value) ||
        std::fabs(value) > 922337203685477.5807L)
        return false;
    amount = static_cast<double>(value);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Keeps magnitude at most 2^63, one beyond INT64_MAX, so -9223372036854775808 is accepted;
        // the positive case is then held to INT64_MAX.
        if (magnitude > (UINT64_C(9223372036854775808) - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative && magnitude > INT64_MAX) return false;
    // The unsigned negation wraps, and the cast turns 2^63 into INT64_MIN.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}
