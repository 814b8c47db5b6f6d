#pragma once
// TZDBTemporaryPageManager: pages outside the database file for work structures that die with
// their owner (temporary indexes of disk tables, index pages of temporary tables). Pages are
// 4096 bytes without header. The first pages live in memory (an inner memory page manager, up
// to MemoryPageLimit pages, by default a tenth of the machine's memory); pages numbered beyond
// the limit live in a temporary file ("ZDB" prefix, deleted when the manager is freed), made on
// first need. A memory-only manager (a connection without temporary files) never makes one.
//
// Contract:
// - Numbers are handed out lowest free first (TZDBPageNumbers, as the memory page manager does),
//   so in-memory numbers are exactly those below the limit and a freed number (in memory or in
//   the file) is used again before the file grows; a file page of a number used again starts
//   as zeros, as a memory page does.
// - A page is read or written only while its number is in use ("Not released page is
//   allocated").
// - The manager takes no lock: the owner's critical section serialises all callers.
#include "engine/storage/MemoryPageManager.h"

#include <memory>
#include <string>

class TZDBFileStream;

class TZDBTemporaryPageManager : public TZDBPageManager {
public:
    static constexpr int32_t TemporaryPageSize = TZDBMemoryPageManager::MemoryPageSize;

    // memoryPageLimit: pages kept in memory before the file is used; -1 for a tenth of the
    // available memory.
    explicit TZDBTemporaryPageManager(bool memoryOnly, int32_t memoryPageLimit = -1);
    ~TZDBTemporaryPageManager() override;

    // The next page number (every number below it was handed out at some time).
    int32_t GetPageCount() override { return numbers_.Count(); }
    void InternalAddPage(TZDBPage& page) override;
    void InternalRemovePage(int32_t pageNo) override;
    void InternalReadPage(TZDBPage& page) override;
    void InternalWritePage(TZDBPage& page) override;

    bool MemoryOnly() const { return memoryOnly_; }
    // The owner's temporary option, known only after the manager was made (a temporary table
    // learns it from the cursor that creates it): only while no page went to a file.
    void SetMemoryOnly(bool memoryOnly) {
        if (!file_) memoryOnly_ = memoryOnly;
    }
    int32_t MemoryPageLimit() const { return memoryPageLimit_; }
    int32_t PagesInUse() const { return numbers_.InUseCount(); }
    // The temporary file's name once pages went there, else empty.
    const std::string& FileName() const { return fileName_; }

private:
    bool InUse(int32_t pageNo) const { return numbers_.InUse(pageNo); }
    bool InMemory(int32_t pageNo) const { return memoryOnly_ || pageNo < memoryPageLimit_; }
    // The file with room for the page (made on first need, grown by half again when short).
    TZDBFileStream& FileFor(int32_t pageNo);
    // Where a file page starts: file pages are numbered from the limit, so the file holds no
    // gap for the in-memory ones.
    int64_t FileOffset(int32_t pageNo) const;

    bool memoryOnly_;
    int32_t memoryPageLimit_;
    TZDBMemoryPageManager memory_;
    std::unique_ptr<TZDBFileStream> file_;
    std::string fileName_;
    TZDBPageNumbers numbers_;
};
