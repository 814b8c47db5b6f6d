#include "engine/storage/TemporaryPageManager.h"

#include "engine/base/ZDBException.h"
#include "engine/base/ZDBFileStream.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "engine/storage/Page.h"
#include "platform/os/OSFileSystem.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t ReadCode = 10396;
constexpr int32_t WriteCode = 10397;
constexpr int32_t PositionCode = 10398;

int32_t DefaultMemoryPageLimit() {
    const int64_t pages = TZDBMemoryManager::Instance().AvailableMemory() / 10 /
                          TZDBTemporaryPageManager::TemporaryPageSize;
    return static_cast<int32_t>(std::clamp<int64_t>(pages, 1, std::numeric_limits<int32_t>::max()));
}

} // namespace

TZDBTemporaryPageManager::TZDBTemporaryPageManager(bool memoryOnly, int32_t memoryPageLimit)
    : TZDBPageManager(TemporaryPageSize, 0), memoryOnly_(memoryOnly),
      memoryPageLimit_(memoryPageLimit < 0 ? DefaultMemoryPageLimit() : memoryPageLimit) {}

// The file stream deletes its file.
TZDBTemporaryPageManager::~TZDBTemporaryPageManager() = default;

bool TZDBTemporaryPageManager::InUse(int32_t pageNo) const {
    return pageNo >= 0 && pageNo < nextPage_ && inUse_[pageNo];
}

int64_t TZDBTemporaryPageManager::FileOffset(int32_t pageNo) const {
    return static_cast<int64_t>(pageNo - memoryPageLimit_) * TemporaryPageSize;
}

TZDBFileStream& TZDBTemporaryPageManager::FileFor(int32_t pageNo) {
    if (!file_) {
        const std::string folder = OSTempFolder();
        std::string name;
        if (OSCreateTempFile(folder, "ZDB", name) != 0)
            throw EZDBException(10104, "Cannot create file. FileName = %s", {folder + "/ZDB"});
        try {
            file_ = std::make_unique<TZDBFileStream>(name, true, TZDBFileStream::fmCreate);
        } catch (const EZDBException&) {
            OSDeleteFile(name);
            throw;
        }
        fileName_ = name;
    }
    const int64_t needed = FileOffset(pageNo) + TemporaryPageSize;
    if (file_->GetSize() < needed) file_->SetSize(needed + needed / 2);
    return *file_;
}

void TZDBTemporaryPageManager::InternalAddPage(TZDBPage& page) {
    while (lowestFree_ < nextPage_ && inUse_[lowestFree_])
        ++lowestFree_;
    const int32_t pageNo = lowestFree_;
    if (InMemory(pageNo)) {
        // The inner manager's numbers in use are ours below the limit, so its lowest free
        // number is this one.
        memory_.InternalAddPage(page);
    } else {
        FileFor(pageNo);
        page.PageNo = pageNo;
        page.AllocateBuffer();
    }
    if (pageNo == nextPage_) {
        inUse_.push_back(true);
        ++nextPage_;
    } else {
        inUse_[pageNo] = true;
    }
    ++pagesInUse_;
    lowestFree_ = pageNo + 1;
}

void TZDBTemporaryPageManager::InternalRemovePage(int32_t pageNo) {
    if (!InUse(pageNo)) return;
    if (InMemory(pageNo)) memory_.InternalRemovePage(pageNo);
    inUse_[pageNo] = false;
    --pagesInUse_;
    lowestFree_ = std::min(lowestFree_, pageNo);
}

void TZDBTemporaryPageManager::InternalReadPage(TZDBPage& page) {
    if (!InUse(page.PageNo)) throw EZDBException("Not released page is allocated", 10392);
    if (InMemory(page.PageNo)) {
        memory_.InternalReadPage(page);
        return;
    }
    page.ReserveBuffer();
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
