// Deleting from a B-tree: removing the entry, then merging pages that fell under half full with
// a neighbour on the same level, repairing links and separators up the path.
#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BTree.h"
#include "engine/tables/BTreeErrors.h"
#include "engine/tables/BTreeKeyRef.h"

#include <cstring>

using BTreeErrors::InvalidLink;
using BTreeErrors::InvalidPosition;

// The reference joins the search only when it orders entries. Then smAnyEqual finds the exact
// (key, reference) entry; otherwise smFirstEqual takes the first entry with an equal key.
// DescendToLeaf leaves the node levels on the path and the leaf level is pushed here, so the
// repairs can climb the path.
bool TZDBBTree::Delete(const uint8_t* key, const uint8_t* reference) {
    const uint8_t* tieBreak = keyRef_.OrdersByReference() ? reference : nullptr;
    TZDBKeyPath path;
    TZDBBTreePage leaf = DescendToLeaf(key, tieBreak, path);
    const TSearchResult r =
        BinarySearch(leaf, tieBreak ? smAnyEqual : smFirstEqual, 0, key, tieBreak);
    if (!r.Hit) return false;
    path.Push(leaf.PageNo(), r.Pos, leaf.Count());
    leaf.RemoveEntry(r.Pos);
    leaf.MarkDirty();
    Rebalance(path, path.Levels() - 1, leaf, false);
    return true;
}

// Cases in order: a root is collapsed whatever its count, and an emptied page is freed. A page
// under half full merges into its left neighbour if that one can take all its entries, else into
// its right one. When neither can, the page stays as it is.
void TZDBBTree::Rebalance(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page,
                          bool keysMovedLeft) {
    if (page.IsRoot()) {
        CollapseRoot(page);
        return;
    }
    if (page.Count() == 0) {
        RemoveEmptyPage(path, level, page, keysMovedLeft);
        return;
    }
    if (!page.IsUnderHalf()) return;
    const int32_t prev = page.PrevPageNo();
    if (prev != -1) {
        TZDBBTreePage left = ReadPage(prev);
        if (left.NextPageNo() != page.PageNo()) InvalidLink(prev, 0);
        if (left.CanTake(page.Count())) {
            MergeLeft(path, level, page, left);
            return;
        }
    }
    const int32_t next = page.NextPageNo();
    if (next != -1) {
        TZDBBTreePage right = ReadPage(next);
        if (right.PrevPageNo() != page.PageNo()) InvalidLink(next, 0);
        if (right.CanTake(page.Count())) MergeRight(path, level, page, right);
    }
}

// While the root is a node with one child, that child's entries move into the root and the child
// is freed, so the root page number stays. Reaching MaxLevels also empties the root.
void TZDBBTree::CollapseRoot(TZDBBTreePage& root) {
    for (int32_t depth = 0; !root.IsLeaf() && root.Count() <= 1; ++depth) {
        if (root.Count() == 0 || depth == TZDBKeyPath::MaxLevels) {
            // A node root without children holds nothing: the tree is empty.
            root.MakeEmptyRoot();
            root.MarkDirty();
            return;
        }
        TZDBBTreePage child = ReadPage(root.Child(0));
        root.TakeOverChild(child);
        root.MarkDirty();
        FreePage(child);
    }
}

// Splices the neighbours' links around the page, with -1 standing for no neighbour. Each neighbour
// must point back at the page, else the link error names it.
void TZDBBTree::Unlink(TZDBBTreePage& page) {
    const int32_t prev = page.PrevPageNo();
    const int32_t next = page.NextPageNo();
    if (prev != -1) {
        TZDBBTreePage left = ReadPage(prev);
        if (left.NextPageNo() != page.PageNo()) InvalidLink(prev, 0);
        left.SetNextPageNo(next);
        left.MarkDirty();
    }
    if (next != -1) {
        TZDBBTreePage right = ReadPage(next);
        if (right.PrevPageNo() != page.PageNo()) InvalidLink(next, 0);
        right.SetPrevPageNo(prev);
        right.MarkDirty();
    }
}

// The count is zeroed and the page marked dirty before it goes back to the page manager, and then
// the handle is released.
void TZDBBTree::FreePage(TZDBBTreePage& page) {
    page.SetCount(0);
    page.MarkDirty();
    manager_.RemovePage(session_, page.PageNo());
    page.Release();
}

// The page's parent entry is found at the path's position one level up.
void TZDBBTree::RemoveEmptyPage(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page,
                                bool keysMovedLeft) {
    Unlink(page);
    FreePage(page);
    RemoveFromParent(path, level - 1, keysMovedLeft);
}

// Appends every entry of page to left, so left takes over page's next link and the next page's
// back link. keysMovedLeft is true because these keys now sit in the left neighbour's subtree.
void TZDBBTree::MergeLeft(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page,
                          TZDBBTreePage& left) {
    // Entry 0's key of a node was never compared; among the left page's entries it is a
    // separator and must bound its child.
    if (!page.IsLeaf())
        std::memcpy(page.Key(0), FirstKeyBelow(page.Child(0)).data(),
                    static_cast<size_t>(shape_.KeySize));
    const int32_t next = page.NextPageNo();
    page.MoveTailTo(0, left);
    left.SetNextPageNo(next);
    left.MarkDirty();
    if (next != -1) {
        TZDBBTreePage right = ReadPage(next);
        right.SetPrevPageNo(left.PageNo());
        right.MarkDirty();
    }
    left.Release();
    FreePage(page);
    RemoveFromParent(path, level - 1, true);
}

// The page's entries go to the front of right. Both entry 0 keys are made real bounds first:
// right's entry 0 ends up behind the page's entries, and the page's first key, saved as firstKey,
// bounds the merged page.
void TZDBBTree::MergeRight(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page,
                           TZDBBTreePage& right) {
    if (!page.IsLeaf()) {
        std::memcpy(page.Key(0), FirstKeyBelow(page.Child(0)).data(),
                    static_cast<size_t>(shape_.KeySize));
        std::memcpy(right.Key(0), FirstKeyBelow(right.Child(0)).data(),
                    static_cast<size_t>(shape_.KeySize));
    }
    const std::vector<uint8_t> firstKey(page.Key(0), page.Key(0) + shape_.KeySize);
    const int32_t prev = page.PrevPageNo();
    const int32_t rightNo = right.PageNo();
    page.MoveTailToFront(0, right);
    right.SetPrevPageNo(prev);
    right.MarkDirty();
    right.Release();
    if (prev != -1) {
        TZDBBTreePage left = ReadPage(prev);
        left.SetNextPageNo(rightNo);
        left.MarkDirty();
    }
    FreePage(page);

    const int32_t parentLevel = level - 1;
    const int32_t pos = path.Level(parentLevel).Position;
    TZDBBTreePage parent = ReadPage(path.Level(parentLevel).PageNo);
    // Example: parent entries (k5, page) at pos and (k9, right) at pos+1 become the single entry
    // (k5, right).
    if (pos + 1 < parent.Count() && parent.Child(pos + 1) == rightNo) {
        // Same parent: the right page takes the freed page's entry, whose key bounds both.
        parent.SetChild(pos, rightNo);
        parent.RemoveEntry(pos + 1);
        parent.MarkDirty();
        Rebalance(path, parentLevel, parent, false);
        return;
    }
    // With different parents, the separator where the two paths part is lowered to firstKey, and
    // then the page's own parent entry is removed.
    parent.Release();
    LowerRightSeparator(path, level, firstKey.data());
    RemoveFromParent(path, parentLevel, false);
}

// A position at or past the parent's count means the path no longer fits the page.
void TZDBBTree::RemoveFromParent(TZDBKeyPath& path, int32_t parentLevel, bool keysMovedLeft) {
    const int32_t pos = path.Level(parentLevel).Position;
    TZDBBTreePage parent = ReadPage(path.Level(parentLevel).PageNo);
    if (pos >= parent.Count()) InvalidPosition();
    parent.RemoveEntry(pos);
    parent.MarkDirty();
    // Keys moved out of this subtree to the left: its bound above must rise past them, to the
    // bound of what now comes first.
    if (keysMovedLeft && pos == 0 && parent.Count() > 0)
        RaiseAncestorSeparator(path, parentLevel, parent.Key(0));
    // Only a removal at position 0 passes keysMovedLeft up, since only then did the parent's
    // subtree lose its first keys to the left.
    Rebalance(path, parentLevel, parent, keysMovedLeft && pos == 0);
}

// The first ancestor entered at a position above 0 holds the separator bounding this subtree. When
// every position is 0, the subtree is leftmost and nothing changes.
void TZDBBTree::RaiseAncestorSeparator(const TZDBKeyPath& path, int32_t level, const uint8_t* key) {
    for (int32_t l = level - 1; l >= 0; --l) {
        const int32_t pos = path.Level(l).Position;
        if (pos == 0) continue;
        TZDBBTreePage node = ReadPage(path.Level(l).PageNo);
        if (pos >= node.Count()) InvalidPosition();
        std::memcpy(node.Key(pos), key, static_cast<size_t>(shape_.KeySize));
        node.MarkDirty();
        return;
    }
}

// The first ancestor with an entry right of the path's position holds the right subtree's
// separator. It is only lowered, never raised, so it stays a lower bound.
void TZDBBTree::LowerRightSeparator(const TZDBKeyPath& path, int32_t level, const uint8_t* key) {
    for (int32_t l = level - 1; l >= 0; --l) {
        const int32_t pos = path.Level(l).Position;
        TZDBBTreePage node = ReadPage(path.Level(l).PageNo);
        if (pos + 1 >= node.Count()) continue;
        if (keyRef_.CompareKeys(key, node.Key(pos + 1), nullptr, false) < 0) {
            std::memcpy(node.Key(pos + 1), key, static_cast<size_t>(shape_.KeySize));
            node.MarkDirty();
        }
        return;
    }
}
