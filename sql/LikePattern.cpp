/*
 * Compiles a LIKE pattern into a flat list of literal, single-wildcard and run-wildcard elements,
 * then matches values against it with one backtrack point. Compile stores the source and options
 * and skips rebuilding when they are unchanged. Build turns the source into elements, and for
 * single-byte patterns gives each literal its own 256-entry byte cache, which SameAnsi fills
 * lazily. Matches drives Walk with a comparer for the value's character width, and
 * ReferenceLikeMatch applies the same rules recursively without any compiled state.
 */
#include "sql/LikePattern.h"

#include "platform/text/CodePage.h"
#include "platform/text/Collation.h"

namespace {

bool IsPrintableAscii(char16_t c) {
    return c >= 0x20 && c < 0x7F;
}

char16_t AsciiLower(char16_t c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + ('a' - 'A')) : c;
}

// One character against another by the collation. Printable ASCII is decided directly: at the
// strengths used, distinct printable ASCII characters never collate equal, except the two cases
// of a letter when case is ignored.
bool SameCharacter(char16_t a, char16_t b, bool ignoreCase) {
    if (a == b) return true;
    if (IsPrintableAscii(a) && IsPrintableAscii(b))
        return ignoreCase && AsciiLower(a) == AsciiLower(b);
    return CompareWideText(std::u16string_view(&a, 1), std::u16string_view(&b, 1), ignoreCase) == 0;
}

} // namespace

// Both containers are rebuilt from scratch, so every cache index stored in an element refers to
// this build's ansiCaches_. Single-byte characters are mapped through AnsiCharToWide, so literals
// are always held as UTF-16 units.
template <typename TChar> void TLikePattern::Build(std::basic_string_view<TChar> pattern) {
    elements_.clear();
    ansiCaches_.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char16_t c = wide_ ? static_cast<char16_t>(pattern[i])
                                 : AnsiCharToWide(static_cast<unsigned char>(pattern[i]));
        if (c == u'%') {
            // A "%" right after another adds nothing: "a%%b" yields literal, run, literal.
            if (elements_.empty() || elements_.back().Kind != ekAnyRun)
                elements_.push_back({ekAnyRun, 0});
            continue;
        }
        if (c == u'_') {
            elements_.push_back({ekAnyOne, 0});
            continue;
        }
        char16_t literal = c;
        // Wildcards are tested before the escape, so the character after an escape is taken
        // literally even when it is "%" or "_". An escape as the last pattern character falls
        // through and becomes a literal itself.
        if (hasEscape_ && c == escape_ && i + 1 < pattern.size()) {
            ++i;
            literal = wide_ ? static_cast<char16_t>(pattern[i])
                            : AnsiCharToWide(static_cast<unsigned char>(pattern[i]));
        }
        TElement element{ekLiteral, literal};
        if (!wide_) {
            // Each ANSI literal owns one cache row, zero-filled so that every byte is still
            // unknown. Wide patterns leave Cache at -1 and never touch ansiCaches_.
            element.Cache = static_cast<int32_t>(ansiCaches_.size());
            ansiCaches_.emplace_back().fill(0);
        }
        elements_.push_back(element);
    }
    compiled_ = true;
}

void TLikePattern::Compile(std::string_view ansiPattern, char16_t escape, bool hasEscape,
                           bool ignoreCase) {
    // Reuse also requires the same width, so switching between ANSI and UTF-16 with equal text
    // always rebuilds.
    if (compiled_ && !wide_ && ansiSource_ == ansiPattern && escape_ == escape &&
        hasEscape_ == hasEscape && ignoreCase_ == ignoreCase)
        return;
    wide_ = false;
    ansiSource_.assign(ansiPattern);
    escape_ = escape;
    hasEscape_ = hasEscape;
    ignoreCase_ = ignoreCase;
    Build(ansiPattern);
}

void TLikePattern::Compile(std::u16string_view widePattern, char16_t escape, bool hasEscape,
                           bool ignoreCase) {
    if (compiled_ && wide_ && wideSource_ == widePattern && escape_ == escape &&
        hasEscape_ == hasEscape && ignoreCase_ == ignoreCase)
        return;
    wide_ = true;
    wideSource_.assign(widePattern);
    escape_ = escape;
    hasEscape_ = hasEscape;
    ignoreCase_ = ignoreCase;
    Build(widePattern);
}

bool TLikePattern::SameAnsi(TElement& element, unsigned char c) {
    // A 0 entry is computed once through the collation and stored as 1 or 2, so each byte value
    // reaches SameCharacter at most once per literal of this build.
    uint8_t& known = ansiCaches_[static_cast<size_t>(element.Cache)][c];
    if (known == 0) known = SameCharacter(element.Char, AnsiCharToWide(c), ignoreCase_) ? 1 : 2;
    return known == 1;
}

bool TLikePattern::SameWide(const TElement& element, char16_t c) const {
    return SameCharacter(element.Char, c, ignoreCase_);
}

template <typename TChar, typename TSame>
bool TLikePattern::Walk(std::basic_string_view<TChar> value, TSame same) {
    const size_t count = elements_.size();
    size_t v = 0, p = 0;
    // The last "%" seen, and the value position its run currently ends at.
    size_t starElement = count, starValue = 0;
    // Worked example, pattern "%b" on "ab": the run at element 0 records starValue 0. "a" fails
    // against b, so the run absorbs it (starValue 1, p back to 1). "b" then matches and p reaches
    // the end.
    while (v < value.size()) {
        if (p < count) {
            TElement& element = elements_[p];
            if (element.Kind == ekAnyRun) {
                starElement = p++;
                starValue = v;
                continue;
            }
            if (element.Kind == ekAnyOne || same(element, value[v])) {
                ++p;
                ++v;
                continue;
            }
        }
        // With no "%" seen yet there is nothing to widen, so the first mismatch is final.
        if (starElement == count) return false;
        // Let the last "%" take one more character and try the rest again from there.
        p = starElement + 1;
        v = ++starValue;
    }
    // The value is used up, and only trailing runs, which may match nothing, can still be skipped:
    // "ab%" matches "ab" but "ab_" does not.
    while (p < count && elements_[p].Kind == ekAnyRun)
        ++p;
    return p == count;
}

bool TLikePattern::Matches(std::string_view ansiValue) {
    return Walk(ansiValue, [this](TElement& element, char c) {
        return SameAnsi(element, static_cast<unsigned char>(c));
    });
}

bool TLikePattern::Matches(std::u16string_view wideValue) {
    return Walk(wideValue,
                [this](const TElement& element, char16_t c) { return SameWide(element, c); });
}

bool ReferenceLikeMatch(std::u16string_view value, std::u16string_view pattern, char16_t escape,
                        bool hasEscape, bool ignoreCase) {
    // An empty pattern matches only an empty value. A "%" tries every split from 0 to value.size()
    // inclusive, so it can also take the whole rest.
    if (pattern.empty()) return value.empty();
    const char16_t c = pattern[0];
    if (c == u'%') {
        for (size_t split = 0; split <= value.size(); ++split)
            if (ReferenceLikeMatch(value.substr(split), pattern.substr(1), escape, hasEscape,
                                   ignoreCase))
                return true;
        return false;
    }
    if (value.empty()) return false;
    if (c == u'_')
        return ReferenceLikeMatch(value.substr(1), pattern.substr(1), escape, hasEscape,
                                  ignoreCase);
    size_t used = 1;
    char16_t literal = c;
    // Same escape rule as Build: a trailing escape is compared as itself.
    if (hasEscape && c == escape && pattern.size() > 1) {
        literal = pattern[1];
        used = 2;
    }
    return SameCharacter(literal, value[0], ignoreCase) &&
           ReferenceLikeMatch(value.substr(1), pattern.substr(used), escape, hasEscape, ignoreCase);
}
