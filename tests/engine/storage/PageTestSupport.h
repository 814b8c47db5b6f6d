#pragma once
// Shared by the page, cache, disk page and free-space tests: the engine error check and a page
// manager that keeps its pages in memory and records what storage saw.
#include "engine/base/ZDBException.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/PageManager.h"
#include "platform/os/OSFile.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

// Runs the statement and expects an EZDBException with exactly this message text (before the
// " - Native error: " part) and native code.
#define EXPECT_ZDB_ERROR(statement, text, code)                                                    \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no EZDBException from " #statement;                                  \
        } catch (const EZDBException& e) {                                                         \
            EXPECT_EQ(e.NativeError(), code) << e.Message();                                       \
            const std::string message = e.Message();                                               \
            EXPECT_EQ(message.substr(0, message.find(" - Native error: ")), std::string(text));    \
        }                                                                                          \
    } while (0)

// A page manager over a map of stored pages, numbering pages from 0 and reusing freed numbers.
class TMapPageManager : public TZDBPageManager {
public:
    explicit TMapPageManager(int32_t capacity = 1000) : TZDBPageManager(256, 40) {
        SetCacheCapacity(capacity);
    }

    int32_t GetPageCount() override { return static_cast<int32_t>(stored.size()); }
    void InternalAddPage(TZDBPage& page) override {
        int32_t n = 0;
        while (used.count(n))
            ++n;
        used.insert(n);
        page.PageNo = n;
        page.AllocateBuffer();
    }
    void InternalRemovePage(int32_t pageNo) override {
        if (pageNo == failRemoveOf) throw EZDBException("remove failed", 1);
        ASSERT_TRUE(used.erase(pageNo)) << "page " << pageNo << " freed twice";
        stored.erase(pageNo);
        removed.push_back(pageNo);
    }
    void InternalReadPage(TZDBPage& page) override {
        ++reads;
        page.AllocateBuffer();
        auto it = stored.find(page.PageNo);
        if (it != stored.end()) std::memcpy(page.Buffer(), it->second.data(), it->second.size());
    }
    void InternalWritePage(TZDBPage& page) override {
        if (page.PageNo == failWriteOf) throw EZDBException("write failed", 1);
        stored[page.PageNo].assign(page.Buffer(), page.Buffer() + page.PageSize());
        written.push_back(page.PageNo);
    }

    using TZDBPageManager::SetCacheCapacity;

    std::set<int32_t> used;
    std::map<int32_t, std::vector<uint8_t>> stored;
    std::vector<int32_t> written;
    std::vector<int32_t> removed;
    int reads = 0;
    int32_t failWriteOf = -1;
    int32_t failRemoveOf = -1;
};

// Raw access to a database file behind the engine's back.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path, int64_t position, size_t count) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(position);
    std::vector<uint8_t> bytes(count);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
}

inline void WriteFileBytes(const std::string& path, int64_t position,
                           const std::vector<uint8_t>& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(position);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline int64_t FileSize(const std::string& path) {
    return static_cast<int64_t>(std::filesystem::file_size(path));
}

// Where page n starts in a file created by this engine, and the header fields by offset.
inline int64_t PageStart(int32_t pageNo, int32_t pageSize) {
    return 380 + static_cast<int64_t>(pageNo) * pageSize;
}
constexpr int64_t kHeaderPageCount = 30;
constexpr int64_t kHeaderLastUsedPage = 34;
constexpr int64_t kHeaderChangeCounter = 38;
constexpr int64_t kHeaderState = 42;
constexpr int64_t kDatabaseLockByte = 360;

inline int32_t ReadFileInt32(const std::string& path, int64_t position) {
    std::vector<uint8_t> bytes = ReadFileBytes(path, position, 4);
    int32_t value;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

inline void WriteFileInt32(const std::string& path, int64_t position, int32_t value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    WriteFileBytes(path, position, bytes);
}

// A database file in a temp folder with a disk page manager on it.
class TDiskDatabase {
public:
    explicit TDiskDatabase(uint16_t pageSize = 4096, const TZDBPassword& password = {})
        : path(dir.File("test.zdb")), pageSize(pageSize) {
        pm = std::make_unique<TZDBDiskPageManager>();
        pm->CreateDatabase(path, password, 8, pageSize);
        ShortenWaits(*pm);
        // As the database data does once it holds the file alone.
        pm->StartReadingInPlace();
    }

    // Closes and opens again; returns RepairNeeded.
    bool Reopen(bool multiUser = false, TZDBPassword password = {}) {
        pm.reset();
        pm = Open(multiUser, password);
        return lastRepairNeeded;
    }

    // Another manager on the same file (another "process" as far as byte locks go).
    std::unique_ptr<TZDBDiskPageManager> Open(bool multiUser, TZDBPassword password = {}) {
        auto other = std::make_unique<TZDBDiskPageManager>();
        bool readOnly = false;
        other->OpenDatabase(path, password, multiUser, false, lastRepairNeeded, readOnly);
        ShortenWaits(*other);
        other->StartReadingInPlace();
        return other;
    }

    static void ShortenWaits(TZDBDiskPageManager& manager) {
        manager.Front().Retry().Tries = 3;
        manager.Front().Retry().DelayMs = 1;
    }

    int32_t StoredPageCount() const { return ReadFileInt32(path, kHeaderPageCount); }
    int32_t StoredLastUsedPage() const { return ReadFileInt32(path, kHeaderLastUsedPage); }
    int32_t StoredChangeCounter() const { return ReadFileInt32(path, kHeaderChangeCounter); }
    uint8_t StoredState() const { return ReadFileBytes(path, kHeaderState, 1)[0]; }
    std::vector<uint8_t> StoredPage(int32_t pageNo) const {
        return ReadFileBytes(path, PageStart(pageNo, pageSize), pageSize);
    }
    uint16_t StoredPageType(int32_t pageNo) const {
        std::vector<uint8_t> b = ReadFileBytes(path, PageStart(pageNo, pageSize) + 8, 2);
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }

    // `count` committed record pages of the session whose data is filled with their index.
    std::vector<int32_t> MarkedPages(int32_t session, int count) {
        std::vector<int32_t> pages;
        for (int i = 0; i < count; ++i) {
            TZDBPageGuard page = TZDBPageGuard::Add(*pm, session, ptTableRecord);
            std::memset(page->Data(), i, static_cast<size_t>(page->DataSize()));
            pages.push_back(page->PageNo);
        }
        pm->ApplyChanges(session);
        return pages;
    }

    // Three committed record pages made unreadable in the three ways a read must catch: `typed`
    // stored as an index page, `freed` given back, a byte of `damaged` flipped on disk (an
    // enciphered file fails its CRC). Closes the manager; the caller reopens.
    void DamageForReadTests(int32_t session, int32_t typed, int32_t freed, int32_t damaged) {
        {
            TZDBPageGuard page = TZDBPageGuard::Get(*pm, session, typed, false, ptTableRecord);
            page->PageHeader().SetPageType(ptTableIndex);
            page->Dirty = true;
        }
        pm->RemovePage(session, freed);
        pm->ApplyChanges(session);
        pm.reset();
        std::vector<uint8_t> byte = ReadFileBytes(path, PageStart(damaged, pageSize) + 500, 1);
        byte[0] ^= 1;
        WriteFileBytes(path, PageStart(damaged, pageSize) + 500, byte);
    }

    TTestTempDir dir;
    std::string path;
    uint16_t pageSize;
    bool lastRepairNeeded = false;
    std::unique_ptr<TZDBDiskPageManager> pm;
};

// Holds DatabaseLock through a handle of its own, as another process would.
class TForeignDatabaseLock {
public:
    explicit TForeignDatabaseLock(const std::string& path) {
        EXPECT_EQ(file_.Open(path, TOSAccess::ReadWrite, TOSShare::ReadWrite), 0);
        EXPECT_EQ(file_.LockRange(kDatabaseLockByte, 1), 0);
    }

private:
    TOSFile file_;
};
