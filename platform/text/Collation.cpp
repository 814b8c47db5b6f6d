/*
 * Compares text in the user's locale through ICU collators and returns -1, 0 or +1. For each
 * locale generation a pair of collators is built: tertiary strength for case-sensitive comparison
 * and secondary for case-insensitive, both with punctuation made non-ignorable. CollatorFor keeps
 * the pair per thread and rebuilds the shared pair under a mutex only when UserLocaleGeneration
 * changes. Code-page and UTF-8 input is first turned into UTF-16, then takes the same path through
 * Compare.
 */
#include "platform/text/Collation.h"

#include "platform/text/CodePage.h"
#include "platform/text/UserLocale.h"

#include <unicode/ucol.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Deleter that lets unique_ptr release a collator with ucol_close when the owning TCollators is
// destroyed.
struct TCollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using TCollatorPtr = std::unique_ptr<UCollator, TCollatorCloser>;

// The two collators of one locale. ICU collators may be shared by threads for comparing.
struct TCollators {
    TCollatorPtr caseSensitive;
    TCollatorPtr ignoreCase;
};

TCollatorPtr OpenCollator(const std::string& locale, UCollationStrength strength) {
    UErrorCode status = U_ZERO_ERROR;
    TCollatorPtr collator(ucol_open(locale.c_str(), &status));
    // On failure the message names the locale, so callers can report which locale had no
    // collation.
    if (U_FAILURE(status))
        throw ECollationError("No text collation is available for the locale " + locale);
    ucol_setStrength(collator.get(), strength);
    // With UCOL_NON_IGNORABLE, blanks, hyphens and punctuation take part in the comparison instead
    // of being skipped, so "ab" and "a-b" differ.
    ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        throw ECollationError("No text collation is available for the locale " + locale);
    return collator;
}

std::shared_ptr<const TCollators> BuildCollators() {
    std::string locale = UserLocaleName();
    auto c = std::make_shared<TCollators>();
    // Tertiary strength tells case apart; secondary below treats "a" and "A" as equal but still
    // separates "a" from "á".
    c->caseSensitive = OpenCollator(locale, UCOL_TERTIARY);
    c->ignoreCase = OpenCollator(locale, UCOL_SECONDARY);
    return c;
}

// The fast path takes no lock when this thread's cached generation matches. The shared pair is
// checked again under the mutex, so one thread rebuilds per generation and the others reuse its
// result. The thread-local shared_ptr keeps the old pair alive, so the returned pointer stays
// valid until this thread calls again after a locale change.
const UCollator* CollatorFor(bool ignoreCase) {
    // Each thread keeps the collators of the locale generation it last saw.
    thread_local uint64_t generation = 0;
    thread_local std::shared_ptr<const TCollators> local;
    static std::mutex mutex;
    static uint64_t sharedGeneration = 0;
    static std::shared_ptr<const TCollators> shared;
    uint64_t current = UserLocaleGeneration();
    if (!local || generation != current) {
        std::lock_guard<std::mutex> guard(mutex);
        if (!shared || sharedGeneration != current) {
            shared = BuildCollators();
            sharedGeneration = current;
        }
        local = shared;
        generation = current;
    }
    return ignoreCase ? local->ignoreCase.get() : local->caseSensitive.get();
}

int Sign(UCollationResult r) {
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Both lengths are passed explicitly, so no terminating zero is needed and embedded zero units
// take part.
int Compare(const char16_t* a, size_t na, const char16_t* b, size_t nb, bool ignoreCase) {
    return Sign(ucol_strcoll(CollatorFor(ignoreCase), reinterpret_cast<const UChar*>(a),
                             static_cast<int32_t>(na), reinterpret_cast<const UChar*>(b),
                             static_cast<int32_t>(nb)));
}

} // namespace

int CompareWideText(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
    return Compare(a.data(), a.size(), b.data(), b.size(), ignoreCase);
}

// Both texts are widened into one buffer, the first at the start and the second right after it.
// Example: 300 + 300 bytes is over the 512 stack units, so a heap vector of 600 is used instead.
int CompareAnsiText(std::string_view a, std::string_view b, bool ignoreCase) {
    // Every code-page byte is one UTF-16 unit; short keys stay on the stack.
    char16_t small[512];
    std::vector<char16_t> big;
    char16_t* buffer = small;
    if (a.size() + b.size() > std::size(small)) {
        big.resize(a.size() + b.size());
        buffer = big.data();
    }
    for (size_t i = 0; i < a.size(); ++i)
        buffer[i] = AnsiCharToWide(static_cast<unsigned char>(a[i]));
    char16_t* second = buffer + a.size();
    for (size_t i = 0; i < b.size(); ++i)
        second[i] = AnsiCharToWide(static_cast<unsigned char>(b[i]));
    return Compare(buffer, a.size(), second, b.size(), ignoreCase);
}

// Both UTF-8 texts are converted into temporary UTF-16 strings, then compared as wide text.
int CompareUtf8Text(std::string_view a, std::string_view b, bool ignoreCase) {
    return CompareWideText(Utf8ToWide(a), Utf8ToWide(b), ignoreCase);
}
