#pragma once
// TZdbArguments: the words after the command name. A command takes its options by name first
// ("--name" flags and "--name VALUE" pairs), then its operands in order, then calls Finish(),
// which rejects unknown options and surplus operands. "--" ends the options.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TZdbArguments {
public:
    explicit TZdbArguments(std::vector<std::string> words) : words_(std::move(words)) {}

    bool Flag(const std::string& name);
    std::optional<std::string> Value(const std::string& name);
    // A whole number within [min, max], or nothing when the option is absent.
    std::optional<int64_t> Number(const std::string& name, int64_t min, int64_t max);
    // The next operand; `what` names it in the usage error when it is missing.
    std::string Operand(const std::string& what);
    void Finish();

private:
    // Index of the option word, or npos; options after "--" are operands.
    size_t FindOption(const std::string& name) const;

    std::vector<std::string> words_;
};
