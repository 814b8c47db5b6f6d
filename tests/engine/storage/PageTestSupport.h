#pragma once
// Shared by the page, cache, disk page and free-space tests: the engine error check and a page
// manager that keeps its pages in memory and records what storage saw.
#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"

#include <gtest/gtest.h>

#include <cstring>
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
        } catch (const EZDBException &e) {                                                         \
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
    void InternalAddPage(TZDBPage &page) override {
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
    void InternalReadPage(TZDBPage &page) override {
        ++reads;
        page.AllocateBuffer();
        auto it = stored.find(page.PageNo);
        if (it != stored.end()) std::memcpy(page.Buffer(), it->second.data(), it->second.size());
    }
    void InternalWritePage(TZDBPage &page) override {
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
