// orlivo-sample: draws a sample catalogue of item pictures with its items.csv, for
// "zdb import" to load into a fresh catalogue.
//   orlivo-sample OUT_DIR [--count N] [--seed S] [--categories FILE]
#include "tools/sample/CategoryList.h"
#include "tools/sample/SampleCatalogue.h"
#include "tools/sample/SamplePlanner.h"

#include <QCoreApplication>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Exit 2 is for a bad command line, after the usage text has been printed. Exit 1 is for an
// exception thrown while loading categories, planning or writing.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
constexpr int DefaultCount = 2000;
constexpr int MostItems = 200000;

const char Usage[] = "usage: orlivo-sample OUT_DIR [--count N] [--seed S] [--categories FILE]\n";

struct TOptions {
    std::string folder;
    int count = DefaultCount;
    std::uint64_t seed = 1;
    std::string categories;
};

// Accepts only text that from_chars reads to its last character. "12x", "", " 12" and out-of-range
// values give nullopt; for std::uint64_t, so do "-5" and "+5".
template <typename T> std::optional<T> Number(const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// nullopt and a message on stderr when the words are not a valid command line.
std::optional<TOptions> Parse(const std::vector<std::string>& words) {
    TOptions options;
    // Words may come in any order, and a repeated option keeps its last value. An option given as
    // the last word has no value, so it falls through to the "--" check and is reported as
    // unexpected.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool hasValue = i + 1 < words.size();
        if (word == "--count" && hasValue) {
            const auto count = Number<int>(words[++i]);
            if (!count || *count < 1 || *count > MostItems) {
                std::cerr << "orlivo-sample: --count takes a number from 1 to " << MostItems
                          << '\n';
                return std::nullopt;
            }
            options.count = *count;
        } else if (word == "--seed" && hasValue) {
            const auto seed = Number<std::uint64_t>(words[++i]);
            if (!seed) {
                std::cerr << "orlivo-sample: --seed takes a non-negative number\n";
                return std::nullopt;
            }
            options.seed = *seed;
        } else if (word == "--categories" && hasValue) {
            options.categories = words[++i];
        } else if (word.rfind("--", 0) == 0 || !options.folder.empty()) {
            std::cerr << "orlivo-sample: unexpected '" << word << "'\n";
            return std::nullopt;
        } else {
            options.folder = word;
        }
    }
    if (options.folder.empty()) {
        std::cerr << "orlivo-sample: no output folder given\n";
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv); // image format plugins are found through it
    const std::optional<TOptions> options = Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        std::cerr << Usage;
        return ExitUsage;
    }
    try {
        // By default the categories file the catalogue itself reads, beside the program.
        const std::string categories =
            options->categories.empty()
                ? (QCoreApplication::applicationDirPath() + "/orlivocats.ini").toStdString()
                : options->categories;
        // The list returned by Load is a temporary that lives until the end of this statement.
        // That is long enough for PlanSample, whose rows hold copies of its names.
        const std::vector<TSampleItem> items =
            PlanSample(options->count, options->seed, TCategoryList::Load(categories));
        // Reached only with a finished plan, so a failure while loading categories or planning
        // writes nothing.
        WriteSampleCatalogue(options->folder, items);
        std::cout << "orlivo-sample: " << items.size() << " items in '"
                  << (std::filesystem::path(options->folder) / "items.csv").string() << "'\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "orlivo-sample: " << e.what() << '\n';
        return ExitFailure;
    }
}
