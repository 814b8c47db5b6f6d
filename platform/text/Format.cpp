/*
 * Implements a printf-like Format over a list of typed TFormatArg values. The pattern is walked
 * once: plain characters are copied, and each directive's optional index, "-" flag, width and
 * precision are parsed; width and precision may come from an integer argument through "*". The
 * argument is then converted with snprintf through Printf and padded. Arguments are consumed in
 * order by takeArg, an index "n:" moves that cursor, and any malformed directive, missing argument
 * or wrong kind throws EFormatError through Invalid.
 */
#include "platform/text/Format.h"

#include <cstdio>
#include <vector>

namespace {

[[noreturn]] void Invalid(std::string_view format) {
    throw EFormatError("Format '" + std::string(format) +
                       "' invalid or incompatible with argument");
}

// The first attempt uses a 128-byte stack buffer. snprintf reports the full length, so a longer
// result is formatted again into a string of n + 1 bytes and then cut to n. A negative result
// gives an empty string.
std::string Printf(const char* pattern, auto value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, pattern, value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), pattern, value);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Inserts thousands separators into the integer part of a fixed-point number.
std::string GroupThousands(const std::string& number) {
    size_t start = (number.empty() || (number[0] != '-' && number[0] != '+')) ? 0 : 1;
    size_t end = number.find('.');
    if (end == std::string::npos) end = number.size();
    std::string out = number.substr(0, start);
    for (size_t i = start; i < end; ++i) {
        out += number[i];
        size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out + number.substr(end);
}

// Pads with spaces. A width of 0 or less, or text that is already as long, leaves the text
// unchanged.
std::string Pad(std::string text, int width, bool left) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        std::string fill(static_cast<size_t>(width) - text.size(), ' ');
        text = left ? text + fill : fill + text;
    }
    return text;
}

} // namespace

std::string Format(std::string_view format, std::initializer_list<TFormatArg> list) {
    // The pointers refer into the initializer list, which lives until the call returns.
    std::vector<const TFormatArg*> args;
    for (const auto& a : list)
        args.push_back(&a);
    std::string out;
    size_t next = 0; // index of the next argument
    size_t i = 0;
    auto takeArg = [&]() -> const TFormatArg& {
        if (next >= args.size()) Invalid(format);
        return *args[next++];
    };
    // Values above 100000 throw, which also keeps the accumulation inside int.
    auto readNumber = [&](int& value) -> bool {
        bool any = false;
        value = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + (format[i] - '0');
            if (value > 100000) Invalid(format);
            ++i;
            any = true;
        }
        return any;
    };
    while (i < format.size()) {
        char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone "%" at the end throws.
        if (i >= format.size()) Invalid(format);
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Optional argument index "n:".
        size_t save = i;
        int number = 0;
        // "%1:s %0:s" with ("a", "b") gives "b a". Digits without a colon are read again as the
        // width, so "%5d" still works.
        if (readNumber(number) && i < format.size() && format[i] == ':') {
            next = static_cast<size_t>(number);
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1, precision = -1;
        // A "*" width takes its argument before the value's argument. A negative width leaves the
        // text unpadded, because Pad ignores widths of 0 or less.
        if (i < format.size() && format[i] == '*') {
            const TFormatArg& a = takeArg();
            if (a.GetKind() != TFormatArg::Kind::Integer) Invalid(format);
            width = static_cast<int>(a.Integer());
            ++i;
        } else if (!readNumber(width)) {
            width = -1;
        }
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (i < format.size() && format[i] == '*') {
                const TFormatArg& a = takeArg();
                if (a.GetKind() != TFormatArg::Kind::Integer) Invalid(format);
                precision = static_cast<int>(a.Integer());
                ++i;
            } else if (!readNumber(precision)) {
                // A "." with no digits means precision 0.
                precision = 0;
            }
        }
        if (i >= format.size()) Invalid(format);
        // OR-ing 0x20 lowers ASCII capitals, so "%D" works like "%d".
        char type = static_cast<char>(format[i++] | 0x20); // types match in either case
        const TFormatArg& a = takeArg();
        std::string text;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            if (a.GetKind() != TFormatArg::Kind::Integer) Invalid(format);
            int64_t v = a.Integer();
            if (type == 'd') {
                // Precision sets the minimum number of digits: "%.5d" with 42 gives "00042".
                text = Printf(precision >= 0 ? ("%." + std::to_string(precision) + "lld").c_str()
                                             : "%lld",
                              static_cast<long long>(v));
            } else if (type == 'u') {
                // Only the low 32 bits are printed: -1 gives 4294967295.
                text = Printf("%llu", static_cast<unsigned long long>(static_cast<uint32_t>(v)));
            } else {
                std::string pattern =
                    precision >= 0 ? "%." + std::to_string(precision) + "llX" : "%llX";
                // Values that fit in int32 print as 32-bit patterns, so -1 gives "FFFFFFFF";
                // larger values print all 64 bits. Digits are uppercase.
                uint64_t bits = (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<uint32_t>(v)
                                                                   : static_cast<uint64_t>(v);
                text = Printf(pattern.c_str(), static_cast<unsigned long long>(bits));
            }
            break;
        }
        case 's':
            if (a.GetKind() != TFormatArg::Kind::Text) Invalid(format);
            text = a.Text();
            // Precision is a maximum length in bytes: "%.3s" with "abcdef" gives "abc".
            if (precision >= 0 && static_cast<size_t>(precision) < text.size())
                text.resize(static_cast<size_t>(precision));
            break;
        case 'f':
        case 'e':
        case 'g':
        case 'n': {
            double v;
            // Integer arguments are not accepted for the floating types.
            if (a.GetKind() == TFormatArg::Kind::Float)
                v = a.Float();
            else
                Invalid(format);
            // Default precision is 2 for f and n, and 15 for g and e. Type n formats with %f, then
            // groups: 1234567.891 gives "1,234,567.89".
            int p = precision >= 0 ? precision : (type == 'g' ? 15 : 2);
            if (type == 'e') p = precision >= 0 ? precision : 15;
            char conv = type == 'n' ? 'f' : type;
            text = Printf(("%." + std::to_string(p) + conv).c_str(), v);
            if (type == 'n') text = GroupThousands(text);
            break;
        }
        default:
            Invalid(format);
        }
        // The width counts bytes of the converted text.
        out += Pad(std::move(text), width, left);
    }
    return out;
}
