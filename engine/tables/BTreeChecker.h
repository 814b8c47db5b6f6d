#pragma once
// TZDBBTreeChecker: verifies one B-tree from its root and reports the first violation as an
// engine error naming the page: every page's header fits the page and the tree; keys ascend in
// every leaf (equal keys by record identifier where keys are whole); separators ascend and
// bound their children; all leaves lie at one depth; no page is reached twice; and each level's
// pages are chained through their neighbour links in exactly the order the tree reaches them.
// It only reads; repairing a tree means rebuilding it.
#include "engine/tables/BTreePage.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class TZDBBTreeKeyRef;
class TZDBPageManager;

class TZDBBTreeChecker {
public:
    TZDBBTreeChecker(TZDBPageManager& manager, int32_t session, TZDBBTreeKeyRef& keyRef,
                     int32_t rootPageNo);
    // Checks the tree; returns its number of entries and pages.
    void Check();
    int64_t EntryCount() const { return entries_; }
    int64_t PageCount() const { return static_cast<int64_t>(seen_.size()); }
    // Pages on the leaf level.
    int64_t LeafCount() const {
        return levels_.empty() ? 0 : static_cast<int64_t>(levels_.back().size());
    }
    // The pages reached, also when the check stopped at a violation.
    const std::unordered_set<int32_t>& Pages() const { return seen_; }
    // The page being checked when the check stopped (or last checked).
    int32_t CurrentPageNo() const { return current_; }

private:
    // The first and last entry of a subtree (key and leaf reference).
    struct TEdges {
        std::vector<uint8_t> FirstKey, FirstRef, LastKey, LastRef;
    };
    TEdges CheckPage(int32_t pageNo, int32_t depth);
    TEdges CheckLeaf(const TZDBBTreePage& page);
    TEdges CheckNode(const TZDBBTreePage& page, int32_t depth);
    void CheckLevelChains();
    // Search-order comparison of two stored keys (cut keys compare by their prefixes).
    int Compare(const uint8_t* a, const uint8_t* b) const;

    TZDBPageManager& manager_;
    int32_t session_;
    TZDBBTreeKeyRef& keyRef_;
    int32_t root_;
    TZDBBTreeShape shape_;
    std::unordered_set<int32_t> seen_;
    // The pages of each level in the order the descent meets them.
    std::vector<std::vector<int32_t>> levels_;
    int32_t leafDepth_ = -1;
    int32_t current_ = -1;
    int64_t entries_ = 0;
};
