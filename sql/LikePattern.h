#pragma once
// TLikePattern: a LIKE pattern compiled once and matched against many values.
//
// "%" stands for any run of characters (also none), "_" for exactly one, an escape character
// makes the next pattern character literal; other characters compare singly by the locale
// collation, case-insensitively when asked. Runs of "%" are one "%", and matching keeps only the
// last "%" as a place to return to (the classic wildcard walk): a failed attempt moves that
// "%" one character further, so a match costs at most value length x pattern length character
// comparisons, however many "%" the pattern holds. The usual retry at every split point for
// every "%" is exponential in their number, and search texts typed by a user end up in
// patterns.
//
// Single-byte texts (Windows-1250) remember, per literal of the pattern, which value bytes the
// collation found equal to it, so a byte is compared through the collator at most once per
// literal; UTF-16 texts compare equal units and printable ASCII directly and ask the collator
// for the rest.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TLikePattern {
public:
    // An empty escape means none. Compiling again with the same arguments keeps the work done.
    void Compile(std::string_view ansiPattern, char16_t escape, bool hasEscape, bool ignoreCase);
    void Compile(std::u16string_view widePattern, char16_t escape, bool hasEscape, bool ignoreCase);

    bool Matches(std::string_view ansiValue);
    bool Matches(std::u16string_view wideValue);

private:
    enum TElementKind : uint8_t { ekLiteral, ekAnyOne, ekAnyRun };
    struct TElement {
        TElementKind Kind;
        char16_t Char;
        // ANSI literals: per value byte 0 unknown, 1 equal, 2 different.
        int32_t Cache = -1;
    };

    template <typename TChar> void Build(std::basic_string_view<TChar> pattern);
    bool SameAnsi(TElement& element, unsigned char c);
    bool SameWide(const TElement& element, char16_t c) const;
    template <typename TChar, typename TSame>
    bool Walk(std::basic_string_view<TChar> value, TSame same);

    bool wide_ = false;
    bool compiled_ = false;
    std::string ansiSource_;
    std::u16string wideSource_;
    char16_t escape_ = 0;
    bool hasEscape_ = false;
    bool ignoreCase_ = false;
    std::vector<TElement> elements_;
    std::vector<std::array<uint8_t, 256>> ansiCaches_;
};

// The plain recursive reading of the rules, retrying every split point for each "%"; for tests
// of TLikePattern only (exponential on patterns with many "%").
bool ReferenceLikeMatch(std::u16string_view value, std::u16string_view pattern, char16_t escape,
                        bool hasEscape, bool ignoreCase);
