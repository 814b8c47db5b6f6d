/*
 * Caches, for one session, the bytes of the last record page and a run of page numbers that follow
 * a page. Each is stamped with the session and the page manager's generation. RecordPage and
 * PageAfter answer only while Trusted holds. The Remember calls replace what is kept, and Forget
 * drops both.
 */
#include "engine/tables/ScanPageMemo.h"

#include "engine/storage/PageManager.h"

#include <algorithm>
#include <utility>

bool TZDBScanPageMemo::Trusted(int32_t session, int32_t rememberedFor, uint64_t generation) const {
    return session == rememberedFor && generation == pages_.Generation() && !pages_.MultiUser();
}

const uint8_t* TZDBScanPageMemo::RecordPage(int32_t session, int32_t pageNo) const {
    if (page_ == nullptr || pageNo != pageNo_ || !Trusted(session, pageSession_, pageGeneration_))
        return nullptr;
    return page_;
}

void TZDBScanPageMemo::RememberRecordPage(int32_t session, int32_t pageNo, const uint8_t* bytes) {
    // In a multi-user database no bytes are kept, so RecordPage answers null.
    page_ = pages_.MultiUser() ? nullptr : bytes;
    pageSession_ = session;
    pageNo_ = pageNo;
    pageGeneration_ = pages_.Generation();
}

bool TZDBScanPageMemo::PageAfter(int32_t session, int32_t pageNo, int32_t& next) const {
    // A page before the run's start, or at or past its last page, has no known successor here.
    if (run_.empty() || pageNo < runFrom_ || pageNo >= run_.back() ||
        !Trusted(session, runSession_, runGeneration_))
        return false;
    // upper_bound finds the first run page above pageNo, and the checks above guarantee one
    // exists. Example: with run 5,8,12 from 3, pageNo 3 gives 5 and pageNo 5 gives 8.
    next = *std::upper_bound(run_.begin(), run_.end(), pageNo);
    return true;
}

void TZDBScanPageMemo::RememberPagesAfter(int32_t session, int32_t from,
                                          std::vector<int32_t> pages) {
    run_ = std::move(pages);
    // Only an ascending run can answer by search; a damaged index gives no shortcut.
    int32_t last = from;
    const auto end = std::find_if(run_.begin(), run_.end(), [&last](int32_t pageNo) {
        // The run is cut at the first page that is not above its predecessor, where from counts as
        // the predecessor of the first. Example: from 3 with pages 5,8,7,9 keeps 5,8.
        return pageNo <= std::exchange(last, pageNo);
    });
    run_.erase(end, run_.end());
    runSession_ = session;
    runFrom_ = from;
    runGeneration_ = pages_.Generation();
}

void TZDBScanPageMemo::Forget() {
    page_ = nullptr;
    run_.clear();
}
