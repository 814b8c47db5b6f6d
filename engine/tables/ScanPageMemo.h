#pragma once
// TZDBScanPageMemo: what the last step through a disk table's physical order learnt, kept for
// the next step so that a scan does not ask the page manager for the same record page once per
// record, nor search the record page index from its root once per page.
//
// Contract:
// - It pins nothing. What it holds is trusted only for the same session, in a database no other
//   process shares, while the page manager's generation is the one it was taken under: no page
//   was changed, added, freed, committed, rolled back or dropped from memory since, and no page
//   shown in place may have become unreadable. Otherwise the caller goes the ordinary way and
//   remembers afresh.
// - A remembered page is the bytes PeekPage gave right before (a held page or the stored page
//   in place), which stay valid while that generation lasts.
#include <cstdint>
#include <vector>

class TZDBPageManager;

class TZDBScanPageMemo {
public:
    explicit TZDBScanPageMemo(const TZDBPageManager& pages) : pages_(pages) {}

    // The bytes of the record page the session read last under the current generation; null
    // when it is another page or may have changed.
    const uint8_t* RecordPage(int32_t session, int32_t pageNo) const;
    // The bytes of a record page PeekPage has just given the session (already checked as the
    // table's).
    void RememberRecordPage(int32_t session, int32_t pageNo, const uint8_t* bytes);

    // The listed page after pageNo, when the remembered run of listed pages tells it; false
    // when it does not.
    bool PageAfter(int32_t session, int32_t pageNo, int32_t& next) const;
    // The listed pages that come right after `from` (every listed page between `from` and the
    // last of them, in ascending order), as the record page index gave them.
    void RememberPagesAfter(int32_t session, int32_t from, std::vector<int32_t> pages);

    void Forget();

private:
    bool Trusted(int32_t session, int32_t rememberedFor, uint64_t generation) const;

    const TZDBPageManager& pages_;
    int32_t pageSession_ = 0;
    uint64_t pageGeneration_ = 0;
    int32_t pageNo_ = -1;
    const uint8_t* page_ = nullptr;
    int32_t runSession_ = 0;
    uint64_t runGeneration_ = 0;
    int32_t runFrom_ = 0;
    std::vector<int32_t> run_;
};
