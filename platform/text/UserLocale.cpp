#include "platform/text/UserLocale.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

std::mutex localeMutex;
std::string overrideName; // guarded by localeMutex
std::atomic<uint64_t> generation{1};

std::string FromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LocaleIdFromPosix(value);
    }
    return LocaleIdFromPosix("");
}

} // namespace

std::string LocaleIdFromPosix(const std::string& posixName) {
    std::string name = posixName.substr(0, posixName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "cs_CZ";
    return name;
}

std::string UserLocaleName() {
    std::lock_guard<std::mutex> guard(localeMutex);
    if (!overrideName.empty()) return overrideName;
    // The process's environment names its locale once; asked for with every case mapping and
    // collator, it is read only the first time.
    static const std::string fromEnvironment = FromEnvironment();
    return fromEnvironment;
}

void SetUserLocale(const std::string& name) {
    std::lock_guard<std::mutex> guard(localeMutex);
    overrideName = name.empty() ? std::string() : LocaleIdFromPosix(name);
    generation.fetch_add(1);
}

uint64_t UserLocaleGeneration() {
    return generation.load();
}
