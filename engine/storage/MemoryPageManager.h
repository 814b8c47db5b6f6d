#pragma once
// TZDBMemoryPageManager: pages that live only in the process (index pages of memory tables and
// the first pages of a temporary page manager). Pages are 4096 bytes, all of it data (no page
// header), numbered from 0; a freed number is handed out again, lowest first (TZDBPageNumbers).
//
// Contract:
// - Storage is an array of page buffers grown 50 at a time, and a bit per number in use; a page
//   is read or written only while its number is in use ("Not released page is allocated"). A
//   number handed out again starts as a page of zeros.
// - The manager writes itself to a stream and reads itself back (SaveToStream, LoadFromStream):
//   page capacity (32-bit), highest page (32-bit), growth step (32-bit), page size (16-bit), a
//   reserved 16-bit 0, pages in use (32-bit), the bits of the numbers in use (TZDBBitsArray's
//   stream form, one per page of the capacity), then the 4096 bytes of every page of the
//   capacity. Only committed pages are written; loading needs a manager with no pages yet and
//   checks every figure against the stream before it is used.
// - The manager takes no lock: the owner's critical section serialises all callers (as for
//   every page manager).
#include "engine/base/ZDBMemoryManager.h"
#include "engine/storage/PageManager.h"
#include "engine/storage/PageNumbers.h"

#include <memory>
#include <vector>

class TZDBMemoryPageManager : public TZDBPageManager {
public:
    static constexpr int32_t MemoryPageSize = 4096;
    static constexpr int32_t GrowthStep = 50;

    TZDBMemoryPageManager();

    // Numbers handed out so far: the highest page number used plus one.
    int32_t GetPageCount() override { return highestPage_ + 1; }
    // "Invalid memory page manager data: %s" (10419) for a stream whose figures do not fit;
    // "Cannot read from stream..." (10418) for one that ends early.
    void LoadFromStream(TZDBStream& stream) override;
    void SaveToStream(TZDBStream& stream) override;
    void InternalAddPage(TZDBPage& page) override;
    // Clears the number's bit; the buffer is kept for the next page of that number.
    void InternalRemovePage(int32_t pageNo) override;
    void InternalReadPage(TZDBPage& page) override;
    void InternalWritePage(TZDBPage& page) override;

    // Adds the page under a number its owner chose (a temporary page manager's numbers below
    // its memory limit): "Not released page is allocated" (20037) when it is in use.
    void AddPageNumbered(TZDBPage& page, int32_t pageNo);

    bool InUse(int32_t pageNo) const { return numbers_.InUse(pageNo); }
    int32_t PagesInUse() const { return numbers_.InUseCount(); }
    int32_t Capacity() const { return static_cast<int32_t>(buffers_.size()); }

private:
    // The buffer of a page in use: `code` names the operation when it is not.
    uint8_t* BufferOf(int32_t pageNo, int32_t code) const;

    std::vector<std::unique_ptr<TZDBMemoryBuffer>> buffers_;
    TZDBPageNumbers numbers_;
    int32_t highestPage_ = -1;
};
