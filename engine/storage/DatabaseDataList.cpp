/*
 * Keeps every database data object in one vector of owning pointers guarded by a recursive mutex,
 * starting with the memory and temporary databases the constructor adds with their table
 * factories. Find matches the built-in databases by name. It matches disk databases by comparing
 * canonical file names, and only among entries that are disk database data. Add and Remove move
 * ownership into and out of the vector. Count and Items give indexed access under the same lock.
 */
#include "engine/storage/DatabaseDataList.h"

#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/MemoryDatabaseData.h"
#include "engine/storage/TemporaryDatabaseData.h"
#include "platform/text/CaseMap.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// The path with ".", ".." and links resolved as far as it exists.
std::string CanonicalFileName(const std::string& fileName) {
    // On any error the name is returned as given, so a path that cannot be resolved still matches
    // only its own spelling.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(fileName, error);
    return error ? fileName : path.string();
}

} // namespace

TZDBDatabaseDataList::TZDBDatabaseDataList(TZDBTableFactories factories)
    : factories_(std::move(factories)) {
    // The memory database comes first and the temporary second, so Count is 2 before anything is
    // added.
    items_.push_back(std::make_unique<TZDBMemoryDatabaseData>(factories_.Memory));
    items_.push_back(std::make_unique<TZDBTemporaryDatabaseData>(factories_.Temporary));
}

TZDBDatabaseDataList::~TZDBDatabaseDataList() = default;

// Called only from Find, which already holds the lock.
TZDBDatabaseData* TZDBDatabaseDataList::FindByName(const std::string& name) {
    for (const auto& item : items_)
        if (AnsiSameText(item->Name(), name)) return item.get();
    return nullptr;
}

TZDBDatabaseData* TZDBDatabaseDataList::Find(const std::string& databaseName,
                                             const std::string& fileName) {
    std::lock_guard guard(mutex_);
    if (databaseName == TZDBMemoryDatabaseData::DatabaseName ||
        databaseName == TZDBTemporaryDatabaseData::DatabaseName)
        return FindByName(databaseName);
    const std::string wanted = CanonicalFileName(fileName);
    for (const auto& item : items_)
        if (dynamic_cast<const TZDBDiskDatabaseData*>(item.get()) != nullptr &&
            CanonicalFileName(item->Name()) == wanted)
            return item.get();
    return nullptr;
}

TZDBDatabaseData& TZDBDatabaseDataList::Add(std::unique_ptr<TZDBDatabaseData> data) {
    std::lock_guard guard(mutex_);
    // The reference stays valid until Remove, since a growing vector moves only the owning
    // pointers, not the objects.
    items_.push_back(std::move(data));
    return *items_.back();
}

void TZDBDatabaseDataList::Remove(TZDBDatabaseData& data) {
    // Declared outside the locked scope, so the removed object is destroyed after the mutex is
    // released and its destructor never runs under the list lock.
    std::unique_ptr<TZDBDatabaseData> removed;
    {
        std::lock_guard guard(mutex_);
        const auto it = std::find_if(items_.begin(), items_.end(),
                                     [&](const auto& item) { return item.get() == &data; });
        if (it == items_.end()) return;
        removed = std::move(*it);
        items_.erase(it);
    }
}

int TZDBDatabaseDataList::Count() {
    std::lock_guard guard(mutex_);
    return static_cast<int>(items_.size());
}

TZDBDatabaseData& TZDBDatabaseDataList::Items(int index) {
    std::lock_guard guard(mutex_);
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for it just as for
    // one past the end.
    return *items_.at(static_cast<size_t>(index));
}
