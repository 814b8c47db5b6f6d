/*
 * Parses the words after a command name by using them up: each Flag, Value, Number and Operand
 * call erases the words it takes from words_, so whatever is left when Finish runs is surplus.
 * Options are looked up by exact name before the first "--", and operands are taken in order.
 * Options must be taken before operands, because Operand skips option words but would take an
 * option's value word as an operand: with "--cipher 3 f", an early Operand returns "3".
 */
#include "tools/zdb/ZdbArguments.h"

#include "tools/zdb/ZdbCommand.h"

#include <charconv>

namespace {

// Needs three or more characters, so "--" alone and short words such as "-c" are not options here;
// "-c" must be taken through Value before any Operand call.
bool IsOption(const std::string& word) {
    return word.size() > 2 && word.rfind("--", 0) == 0;
}

} // namespace

size_t TZdbArguments::FindOption(const std::string& name) const {
    // Only the first match is found, so a repeated flag leaves its second copy for Finish to
    // reject as an unknown option.
    for (size_t i = 0; i < words_.size() && words_[i] != "--"; ++i)
        if (words_[i] == name) return i;
    return std::string::npos;
}

bool TZdbArguments::Flag(const std::string& name) {
    const size_t at = FindOption(name);
    if (at == std::string::npos) return false;
    words_.erase(words_.begin() + static_cast<ptrdiff_t>(at));
    return true;
}

std::optional<std::string> TZdbArguments::Value(const std::string& name) {
    const size_t at = FindOption(name);
    if (at == std::string::npos) return std::nullopt;
    // The value may itself start with "--": "--cipher --force" takes "--force" as the value, and
    // Number then rejects it.
    if (at + 1 >= words_.size() || words_[at + 1] == "--")
        throw EZdbUsage("option " + name + " needs a value");
    std::string value = words_[at + 1];
    // Erases the name and its value together, so later lookups and Operand never see the value
    // word.
    words_.erase(words_.begin() + static_cast<ptrdiff_t>(at),
                 words_.begin() + static_cast<ptrdiff_t>(at) + 2);
    return value;
}

std::optional<int64_t> TZdbArguments::Number(const std::string& name, int64_t min, int64_t max) {
    const std::optional<std::string> text = Value(name);
    if (!text) return std::nullopt;
    int64_t value = 0;
    const char* end = text->data() + text->size();
    // from_chars takes no leading '+' or space, and stop != end rejects trailing text, so "8x" and
    // "+8" fail; overflow gives result_out_of_range; the bounds are inclusive.
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    if (error != std::errc() || stop != end || value < min || value > max)
        throw EZdbUsage("option " + name + " needs a whole number from " + std::to_string(min) +
                        " to " + std::to_string(max) + ", not '" + *text + "'");
    return value;
}

std::string TZdbArguments::Operand(const std::string& what) {
    bool optionsEnded = false;
    for (size_t i = 0; i < words_.size(); ++i) {
        // The first "--" is skipped but not erased; after it every word, a second "--" included,
        // is an operand.
        if (!optionsEnded && words_[i] == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && IsOption(words_[i])) continue;
        std::string operand = words_[i];
        words_.erase(words_.begin() + static_cast<ptrdiff_t>(i));
        return operand;
    }
    throw EZdbUsage("missing " + what);
}

// Fails on the first leftover word; only the first "--" is allowed to remain.
void TZdbArguments::Finish() {
    bool optionsEnded = false;
    for (const std::string& w : words_) {
        if (!optionsEnded && w == "--")
            optionsEnded = true;
        else if (!optionsEnded && IsOption(w))
            throw EZdbUsage("unknown option " + w);
        else
            throw EZdbUsage("unexpected argument '" + w + "'");
    }
}
