/*
 * Walks a B-tree depth first from its root, reading each page and throwing at the first violation
 * found. CheckPage records every page in seen_ and in levels_ under its depth, then hands leaves
 * to CheckLeaf and nodes to CheckNode, which recurses into the children in order. Each call
 * returns the first and last key and reference of its subtree, so a node checks its separators
 * against its children without rereading them. After the descent, CheckLevelChains reads the pages
 * again to compare their links with the order recorded per level. Check clears all state first,
 * and current_ follows the page under check so a caller can name it after a throw.
 */
#include "engine/tables/BTreeChecker.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BTreeErrors.h"
#include "engine/tables/BTreeKeyRef.h"
#include "engine/tables/KeyPath.h"

using BTreeErrors::CircularLinks;
using BTreeErrors::InvalidLink;
using BTreeErrors::Violated;

TZDBBTreeChecker::TZDBBTreeChecker(TZDBPageManager& manager, int32_t session,
                                   TZDBBTreeKeyRef& keyRef, int32_t rootPageNo)
    : manager_(manager), session_(session), keyRef_(keyRef),
      root_(rootPageNo), shape_{keyRef.KeySize(), keyRef.ReferenceSize()} {}

int TZDBBTreeChecker::Compare(const uint8_t* a, const uint8_t* b) const {
    return keyRef_.CompareKeys(a, b, nullptr, false);
}

void TZDBBTreeChecker::Check() {
    seen_.clear();
    levels_.clear();
    leafDepth_ = -1;
    entries_ = 0;
    current_ = root_;
    // A negative root is rejected before any page is read; current_ already names it.
    if (root_ < 0) throw EZDBException("Invalid page number", 20064);
    CheckPage(root_, 0);
    CheckLevelChains();
}

TZDBBTreeChecker::TEdges TZDBBTreeChecker::CheckPage(int32_t pageNo, int32_t depth) {
    current_ = pageNo;
    // A page already in seen_ was reached twice; reaching MaxLevels depth is reported the same
    // way, so a cycle cannot recurse without end.
    if (!seen_.insert(pageNo).second || depth == TZDBKeyPath::MaxLevels) CircularLinks(pageNo, 0);
    const TZDBBTreePage page = TZDBBTreePage::Read(manager_, session_, pageNo, shape_);
    // Only the page at depth 0 may carry the root flag, and it must carry it.
    if (page.IsRoot() != (depth == 0)) Violated(pageNo, 0);
    if (levels_.size() <= static_cast<size_t>(depth))
        levels_.resize(static_cast<size_t>(depth) + 1);
    levels_[static_cast<size_t>(depth)].push_back(pageNo);
    if (page.IsLeaf()) {
        // The first leaf met fixes the leaf depth; every later leaf must match it.
        if (leafDepth_ == -1) leafDepth_ = depth;
        if (depth != leafDepth_) Violated(pageNo, 0);
        return CheckLeaf(page);
    }
    return CheckNode(page, depth);
}

TZDBBTreeChecker::TEdges TZDBBTreeChecker::CheckLeaf(const TZDBBTreePage& page) {
    const int32_t count = page.Count();
    // Only the root may be an empty leaf: deletes free every other page they empty.
    if (count == 0 && !page.IsRoot()) Violated(page.PageNo(), 0);
    const bool whole = !keyRef_.IsTruncated() && keyRef_.OrdersByReference();
    // For neighbouring entries, a greater key first is always wrong. Equal keys are allowed only
    // when references order entries or keys are truncated. With whole keys ordered by reference,
    // the references must strictly ascend.
    for (int32_t i = 1; i < count; ++i) {
        const int c = Compare(page.Key(i - 1), page.Key(i));
        if (c > 0 || (c == 0 && !keyRef_.OrdersByReference() && !keyRef_.IsTruncated()) ||
            (c == 0 && whole &&
             keyRef_.CompareReferences(page.Reference(i - 1), page.Reference(i)) >= 0))
            Violated(page.PageNo(), i);
    }
    entries_ += count;
    TEdges edges;
    if (count > 0) {
        const int32_t ks = shape_.KeySize, rs = shape_.LeafReferenceSize;
        edges.FirstKey.assign(page.Key(0), page.Key(0) + ks);
        edges.FirstRef.assign(page.Reference(0), page.Reference(0) + rs);
        edges.LastKey.assign(page.Key(count - 1), page.Key(count - 1) + ks);
        edges.LastRef.assign(page.Reference(count - 1), page.Reference(count - 1) + rs);
    }
    return edges;
}

TZDBBTreeChecker::TEdges TZDBBTreeChecker::CheckNode(const TZDBBTreePage& page, int32_t depth) {
    const int32_t pageNo = page.PageNo();
    const int32_t count = page.Count();
    // A node needs a child, and a node root needs two, since CollapseRoot pulls a single child up.
    if (count == 0 || (page.IsRoot() && count < 2)) Violated(pageNo, 0);
    const bool whole = !keyRef_.IsTruncated() && keyRef_.OrdersByReference();
    TEdges edges;
    TEdges previous;
    for (int32_t i = 0; i < count; ++i) {
        // Starts at 2 because entry 0's key is never compared, so it is not held to the order.
        if (i >= 2 && Compare(page.Key(i - 1), page.Key(i)) > 0) Violated(pageNo, i, 20029);
        TEdges child = CheckPage(page.Child(i), depth + 1);
        // The recursion moved current_ to the child, so it is pointed back at this node.
        current_ = pageNo;
        if (i >= 1) {
            // Separator i must lie between the previous subtree's last key and child i's first
            // key. With whole keys ordered by reference, equal keys across that boundary need
            // ascending references.
            if (Compare(previous.LastKey.data(), page.Key(i)) > 0) Violated(pageNo, i, 20030);
            if (Compare(child.FirstKey.data(), page.Key(i)) < 0) Violated(pageNo, i, 20031);
            if (whole && Compare(previous.LastKey.data(), child.FirstKey.data()) == 0 &&
                keyRef_.CompareReferences(previous.LastRef.data(), child.FirstRef.data()) >= 0)
                Violated(pageNo, i, 20194);
        }
        if (i == 0) {
            edges.FirstKey = child.FirstKey;
            edges.FirstRef = child.FirstRef;
        }
        previous = std::move(child);
    }
    // Count is at least 1 here, so previous holds the last child's edges.
    edges.LastKey = std::move(previous.LastKey);
    edges.LastRef = std::move(previous.LastRef);
    return edges;
}

// levels_ lists each level in left-to-right descent order, so page j must link back to page j-1
// and forward to page j+1, with -1 at both ends.
void TZDBBTreeChecker::CheckLevelChains() {
    for (const std::vector<int32_t>& level : levels_) {
        for (size_t j = 0; j < level.size(); ++j) {
            current_ = level[j];
            const TZDBBTreePage page = TZDBBTreePage::Read(manager_, session_, level[j], shape_);
            const int32_t prev = j == 0 ? -1 : level[j - 1];
            const int32_t next = j + 1 == level.size() ? -1 : level[j + 1];
            if (page.PrevPageNo() != prev) InvalidLink(level[j], 0);
            if (page.NextPageNo() != next) InvalidLink(level[j], 0, 20034);
        }
    }
}
