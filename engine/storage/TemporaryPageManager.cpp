/*
 * Routes each temporary page by its number. Numbers below the memory limit, or every number when
 * memory-only, go to the inner memory page manager. The rest go to a temporary file made on first
 * need, at offsets counted from the limit. Numbers come from numbers_, lowest free first, and
 * adding, removing, reading and writing all check or update it.
 */
#include "engine/storage/TemporaryPageManager.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBFileStream.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "engine/storage/Page.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t ReadCode = 10396;
constexpr int32_t WriteCode = 10397;
constexpr int32_t PositionCode = 10398;

int32_t DefaultMemoryPageLimit() {
    const int64_t pages = TZDBMemoryManager::Instance().TemporaryMemory() /
                          TZDBTemporaryPageManager::TemporaryPageSize;
    // The page count is clamped to at least one page and to the int32_t range.
    return static_cast<int32_t>(std::clamp<int64_t>(pages, 1, std::numeric_limits<int32_t>::max()));
}

} // namespace

TZDBTemporaryPageManager::TZDBTemporaryPageManager(bool memoryOnly, int32_t memoryPageLimit)
    : TZDBPageManager(TemporaryPageSize, 0), memoryOnly_(memoryOnly),
      memoryPageLimit_(memoryPageLimit < 0 ? DefaultMemoryPageLimit() : memoryPageLimit) {}

// The file stream deletes its file.
TZDBTemporaryPageManager::~TZDBTemporaryPageManager() = default;

int64_t TZDBTemporaryPageManager::FileOffset(int32_t pageNo) const {
    // With a limit of 100, page 103 starts at 3 x 4096 = 12288 bytes into the file.
    return static_cast<int64_t>(pageNo - memoryPageLimit_) * TemporaryPageSize;
}

TZDBFileStream& TZDBTemporaryPageManager::FileFor(int32_t pageNo) {
    if (!file_) {
        file_ = TZDBFileStream::CreateTemporary();
        fileName_ = file_->FileName();
    }
    const int64_t needed = FileOffset(pageNo) + TemporaryPageSize;
    // Growing to half again the needed size means that needing 8192 bytes sets 12288, so a run of
    // new pages does not resize the file on each one.
    if (file_->GetSize() < needed) file_->SetSize(needed + needed / 2);
    return *file_;
}

void TZDBTemporaryPageManager::InternalAddPage(TZDBPage& page) {
    const int32_t pageNo = numbers_.NextFree();
    if (InMemory(pageNo)) {
        memory_.AddPageNumbered(page, pageNo);
    } else {
        TZDBFileStream& file = FileFor(pageNo);
        page.PageNo = pageNo;
        page.AllocateBuffer();
        // A number used before starts as zeros, as a new one (and a memory page) does: another
        // session reading it before it is first written must not see the freed page's bytes.
        if (pageNo < numbers_.Count()) {
            static const uint8_t zeros[TemporaryPageSize] = {};
            SetStreamPosition(file, PositionCode, FileOffset(pageNo));
            WriteBlock(zeros, TemporaryPageSize, file, WriteCode);
        }
    }
    // The number is marked taken only after the page is placed, so a failing file write leaves the
    // number free.
    numbers_.Take(pageNo);
}

void TZDBTemporaryPageManager::InternalRemovePage(int32_t pageNo) {
    // Releasing a number that is not in use does nothing. A freed file page keeps its bytes until
    // the number is reused and zeroed in InternalAddPage.
    if (!numbers_.Release(pageNo)) return;
    if (InMemory(pageNo)) memory_.InternalRemovePage(pageNo);
}

void TZDBTemporaryPageManager::InternalReadPage(TZDBPage& page) {
    if (!InUse(page.PageNo)) throw EZDBException("Not released page is allocated", 10392);
    if (InMemory(page.PageNo)) {
        memory_.InternalReadPage(page);
        return;
    }
    page.ReserveBuffer();
    // This relies on file_ having been made by FileFor when this number was added.
    SetStreamPosition(*file_, PositionCode, FileOffset(page.PageNo));
    ReadBlock(page.Buffer(), TemporaryPageSize, *file_, ReadCode);
}

void TZDBTemporaryPageManager::InternalWritePage(TZDBPage& page) {
    if (!InUse(page.PageNo)) throw EZDBException("Not released page is allocated", 10393);
    if (InMemory(page.PageNo)) {
        memory_.InternalWritePage(page);
        return;
    }
    SetStreamPosition(*file_, PositionCode, FileOffset(page.PageNo));
    WriteBlock(page.Buffer(), TemporaryPageSize, *file_, WriteCode);
}
