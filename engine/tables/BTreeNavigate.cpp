// Reading a B-tree: searches by condition, stepping along key paths, counting and positions,
// and freeing the whole tree.
#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BTree.h"
#include "engine/tables/BTreeErrors.h"
#include "engine/tables/BTreeKeyRef.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

using BTreeErrors::CircularLinks;
using BTreeErrors::InvalidLink;
using BTreeErrors::InvalidPosition;

// A null key turns any operator into soNone, so the search lands on the first entry (forward) or
// the last (backward); on success the path ends at that leaf entry.
bool TZDBBTree::Search(TZDBSearchOperator op, bool forward, const uint8_t* key, TZDBKeyPath& path,
                       uint8_t* entryKey, uint8_t* entryReference) {
    path.Clear();
    return SearchBelow(root_, key == nullptr ? soNone : op, forward, key, path, entryKey,
                       entryReference);
}

// Where a scan may start inside one leaf, or -1 when no entry here qualifies and the caller must
// try the next child; forward scans start low, backward ones high.
int32_t TZDBBTree::LeafStart(const TZDBBTreePage& page, TZDBSearchOperator op, bool forward,
                             const uint8_t* key) {
    const int32_t count = page.Count();
    if (count == 0) return -1;
    const int32_t last = count - 1;
    // A position past either end means this leaf holds nothing that qualifies.
    auto found = [&](int32_t pos) { return pos >= 0 && pos < count ? pos : -1; };
    if (forward) {
        switch (op) {
        case soNone:
            return 0;
        case soEqual: {
            const TSearchResult r = BinarySearch(page, smFirstEqual, 0, key, nullptr);
            return r.Hit ? r.Pos : -1;
        }
        case soGreater: {
            const TSearchResult r = BinarySearch(page, smLastEqual, 0, key, nullptr);
            // Example: keys 1, 3, 3, 5 and key 3: the last equal entry is at 2, so the scan starts
            // at 3 (key 5); with key 5 it would be 4, past the end, giving -1.
            return found(r.Hit ? r.Pos + 1 : r.Pos);
        }
        case soGreaterOrEqual:
            return found(BinarySearch(page, smFirstEqual, 0, key, nullptr).Pos);
        case soLess:
            // Forward, a less-than scan begins at the smallest entry, so only entry 0 decides
            // whether this leaf has a start.
            return CompareEntry(page, 0, key, nullptr) > 0 ? 0 : -1;
        case soLessOrEqual:
            return CompareEntry(page, 0, key, nullptr) >= 0 ? 0 : -1;
        }
    } else {
        switch (op) {
        case soNone:
            return last;
        case soEqual: {
            const TSearchResult r = BinarySearch(page, smLastEqual, 0, key, nullptr);
            return r.Hit ? r.Pos : -1;
        }
        case soLess:
            return found(BinarySearch(page, smFirstEqual, 0, key, nullptr).Pos - 1);
        case soLessOrEqual: {
            const TSearchResult r = BinarySearch(page, smLastEqual, 0, key, nullptr);
            return found(r.Hit ? r.Pos : r.Pos - 1);
        }
        case soGreater:
            // Backward greater-than scans begin at the largest entry, so only the last one is
            // tested.
            return CompareEntry(page, last, key, nullptr) < 0 ? last : -1;
        case soGreaterOrEqual:
            return CompareEntry(page, last, key, nullptr) <= 0 ? last : -1;
        }
    }
    return -1;
}

// Depth-first descent: each child tried is pushed on the path and popped again when its subtree
// yields no start, so on success the path runs down to the found entry.
bool TZDBBTree::SearchBelow(int32_t pageNo, TZDBSearchOperator op, bool forward, const uint8_t* key,
                            TZDBKeyPath& path, uint8_t* entryKey, uint8_t* entryReference) {
    TZDBBTreePage page = ReadOnPath(path, pageNo);
    const int32_t count = page.Count();
    if (page.IsLeaf()) {
        const int32_t pos = LeafStart(page, op, forward, key);
        if (pos < 0) return false;
        path.Push(pageNo, pos, count);
        CopyEntry(page, pos, entryKey, entryReference);
        return true;
    }
    // The children that can hold the answer. Child i holds keys from separator i up to
    // separator i + 1; equal keys may sit on both sides of a separator, and a cut key's
    // equality says nothing about the order of the whole values. The search starts at the
    // first child that can hold the answer and goes on while the next one still can.
    const bool exact = !keyRef_.IsTruncated();
    auto firstNotBelow = [&] {
        // The search skips entry 0's separator; the child before the first-equal position is the
        // earliest that can hold an equal key, since equal keys may also end the previous child.
        return std::max(0, BinarySearch(page, smFirstEqual, 1, key, nullptr).Pos - 1);
    };
    auto lastNotAbove = [&] {
        const TSearchResult r = BinarySearch(page, smLastEqual, 1, key, nullptr);
        // On a hit the child whose separator equals the key is the last that can hold it;
        // otherwise it is the child before the search position.
        return r.Hit ? r.Pos : r.Pos - 1;
    };
    auto separator = [&](int32_t i) {
        return keyRef_.CompareKeys(key, page.Key(i), nullptr, false);
    };
    int32_t i;
    if (forward) {
        switch (op) {
        case soNone:
        case soLess:
        case soLessOrEqual:
            i = 0;
            break;
        case soGreater:
            // With whole keys a greater-than scan may start at the last child not above the key; a
            // cut key's equality hides the order of whole values, so then it starts as early as an
            // equal key can sit.
            i = exact ? lastNotAbove() : firstNotBelow();
            break;
        default:
            i = firstNotBelow();
            break;
        }
    } else {
        switch (op) {
        case soNone:
        case soGreater:
        case soGreaterOrEqual:
            i = count - 1;
            break;
        case soLess:
            i = exact ? firstNotBelow() : lastNotAbove();
            break;
        default:
            i = lastNotAbove();
            break;
        }
    }
    // Only searches bounded in the scan direction can stop early; the others try children until
    // one yields an entry or the page ends.
    const bool boundedAbove = forward && (op == soEqual || op == soLess || op == soLessOrEqual);
    const bool boundedBelow =
        !forward && (op == soEqual || op == soGreater || op == soGreaterOrEqual);
    for (; i >= 0 && i < count; i += forward ? 1 : -1) {
        path.Push(pageNo, i, count);
        if (SearchBelow(page.Child(i), op, forward, key, path, entryKey, entryReference))
            return true;
        path.Pop();
        // The next child may hold the answer only while its separator does not pass the key.
        if (boundedAbove && (i + 1 == count || separator(i + 1) < 0)) break;
        // Backward, when the key is above this child's separator, earlier children hold only
        // smaller keys and cannot satisfy an equal or greater search.
        if (boundedBelow && (i == 0 || separator(i) > 0)) break;
    }
    return false;
}

// Next and Prior move the path one entry in the tree's order and copy that entry; false at the
// last (first) entry.
bool TZDBBTree::Next(TZDBKeyPath& path, uint8_t* key, uint8_t* reference) {
    return Step(path, true, key, reference);
}

bool TZDBBTree::Prior(TZDBKeyPath& path, uint8_t* key, uint8_t* reference) {
    return Step(path, false, key, reference);
}

void TZDBBTree::CopyEntry(const TZDBBTreePage& leaf, int32_t pos, uint8_t* key,
                          uint8_t* reference) const {
    if (key) std::memcpy(key, leaf.Key(pos), static_cast<size_t>(shape_.KeySize));
    if (reference)
        std::memcpy(reference, leaf.Reference(pos), static_cast<size_t>(shape_.LeafReferenceSize));
}

bool TZDBBTree::Step(TZDBKeyPath& path, bool forward, uint8_t* key, uint8_t* reference) {
    if (path.IsEmpty()) InvalidPosition();
    // The deepest level that can move; its page's count is read anew, the path's may be old.
    const int32_t leafLevel = path.Levels() - 1;
    int32_t level = leafLevel;
    int32_t child = -1;
    for (; level >= 0; --level) {
        TZDBKeyPathLevel& at = path.Level(level);
        TZDBBTreePage page = ReadPage(at.PageNo);
        // Refreshing Count keeps the bound test right after inserts or removals changed the page
        // since the path was built.
        at.Count = page.Count();
        const int32_t pos = at.Position + (forward ? 1 : -1);
        if (pos >= 0 && pos < at.Count) {
            at.Position = pos;
            // Example: root at 1 of 3, leaf at 9 of 10, forward: the leaf cannot move, the root
            // moves to 2, and the descent below lands on entry 0 of that subtree's leftmost leaf.
            if (level == leafLevel) {
                if (!page.IsLeaf()) InvalidPosition();
                CopyEntry(page, pos, key, reference);
                return true;
            }
            child = page.Child(pos);
            break;
        }
    }
    // No level can move: the path is at the tree's last (first) entry and its positions stay as
    // they were.
    if (level < 0) return false;
    // Below it, the edge of the next (prior) subtree: down through the children.
    for (int32_t l = level + 1; l <= leafLevel; ++l) {
        // A child already on the path above points back up the tree; following it would loop.
        for (int32_t above = 0; above < l; ++above)
            if (path.Level(above).PageNo == child) CircularLinks(child, path.Level(l - 1).Position);
        TZDBBTreePage page = ReadPage(child);
        const int32_t count = page.Count();
        // The page below must be non-empty, not a root, and a leaf exactly at the leaf level, or
        // the link is damaged.
        if (count == 0 || page.IsRoot() || page.IsLeaf() != (l == leafLevel)) InvalidLink(child, 0);
        const int32_t pos = forward ? 0 : count - 1;
        path.Level(l) = {child, pos, count};
        if (page.IsLeaf())
            CopyEntry(page, pos, key, reference);
        else
            child = page.Child(pos);
    }
    return true;
}

void TZDBBTree::ReadEntry(const TZDBKeyPath& path, uint8_t* key, uint8_t* reference) {
    if (path.IsEmpty()) InvalidPosition();
    const TZDBBTreePage leaf = ReadPage(path.Current().PageNo);
    const int32_t pos = path.Current().Position;
    // The path may be stale, so its stored position is checked against the page as it is now.
    if (!leaf.IsLeaf() || pos < 0 || pos >= leaf.Count()) InvalidPosition();
    CopyEntry(leaf, pos, key, reference);
}

void TZDBBTree::WriteReference(const TZDBKeyPath& path, const uint8_t* reference) {
    if (path.IsEmpty()) InvalidPosition();
    TZDBBTreePage leaf = ReadPage(path.Current().PageNo);
    const int32_t pos = path.Current().Position;
    if (!leaf.IsLeaf() || pos < 0 || pos >= leaf.Count()) InvalidPosition();
    std::memcpy(leaf.Reference(pos), reference, static_cast<size_t>(shape_.LeafReferenceSize));
    leaf.MarkDirty();
}

TZDBBTreePage TZDBBTree::LeftmostLeaf() {
    TZDBKeyPath path;
    int32_t pageNo = root_;
    for (;;) {
        TZDBBTreePage page = ReadOnPath(path, pageNo);
        if (page.IsLeaf()) return page;
        path.Push(pageNo, 0, page.Count());
        pageNo = page.Child(0);
    }
}

int32_t TZDBBTree::Depth() {
    TZDBKeyPath path;
    int32_t pageNo = root_;
    for (;;) {
        TZDBBTreePage page = ReadOnPath(path, pageNo);
        // Levels above plus the leaf itself: a root that is a leaf gives 1.
        if (page.IsLeaf()) return path.Levels() + 1;
        path.Push(pageNo, 0, page.Count());
        pageNo = page.Child(0);
    }
}

int64_t TZDBBTree::Count() {
    TZDBBTreePage leaf = LeftmostLeaf();
    int64_t total = 0;
    // Each step checks the back link, so a chain that loops is caught at its first wrong link.
    for (;;) {
        total += leaf.Count();
        const int32_t next = leaf.NextPageNo();
        if (next == -1) return total;
        const int32_t from = leaf.PageNo();
        leaf = ReadPage(next);
        if (leaf.PrevPageNo() != from || !leaf.IsLeaf()) InvalidLink(next, 0);
    }
}

int64_t TZDBBTree::RecNo(const TZDBKeyPath& path) {
    if (path.IsEmpty()) InvalidPosition();
    TZDBBTreePage leaf = ReadPage(path.Current().PageNo);
    if (!leaf.IsLeaf() || path.Current().Position >= leaf.Count()) InvalidPosition();
    // 1-based: the position plus one, plus the counts of all leaves to the left. Example: leaves
    // of 4 and 5 entries, position 2 in the second gives 3 + 4 = 7.
    int64_t recNo = int64_t(path.Current().Position) + 1;
    for (;;) {
        const int32_t prev = leaf.PrevPageNo();
        if (prev == -1) return recNo;
        const int32_t from = leaf.PageNo();
        leaf = ReadPage(prev);
        if (leaf.NextPageNo() != from || !leaf.IsLeaf()) InvalidLink(prev, 0);
        recNo += leaf.Count();
    }
}

// Inverse of RecNo: skips whole leaves from the left. Example: leaves of 4 and 5, recNo 7: the
// first leaf makes before 4, 4 + 5 is not below 7, so entry 2 of the second leaf.
void TZDBBTree::EntryAtRecNo(int64_t recNo, uint8_t* key, uint8_t* reference) {
    TZDBBTreePage leaf = LeftmostLeaf();
    if (leaf.Count() == 0 && leaf.NextPageNo() == -1)
        throw EZDBException("Cannot retreive record from empty index", 20074);
    int64_t before = 0;
    recNo = std::max<int64_t>(recNo, 1);
    while (before + leaf.Count() < recNo) {
        before += leaf.Count();
        const int32_t next = leaf.NextPageNo();
        if (next == -1) throw EZDBException("Cannot set RecNo greater than RecordCount", 20075);
        const int32_t from = leaf.PageNo();
        leaf = ReadPage(next);
        if (leaf.PrevPageNo() != from || !leaf.IsLeaf()) InvalidLink(next, 0);
    }
    const int32_t pos = static_cast<int32_t>(recNo - before - 1);
    if (key) std::memcpy(key, leaf.Key(pos), static_cast<size_t>(shape_.KeySize));
    if (reference)
        std::memcpy(reference, leaf.Reference(pos), static_cast<size_t>(shape_.LeafReferenceSize));
}

// Rebuilds a path's page numbers and counts from its positions alone, walking down from the root;
// false when a position no longer fits the tree's current shape.
bool TZDBBTree::ResolvePath(TZDBKeyPath& path) {
    int32_t pageNo = root_;
    for (int32_t l = 0; l < path.Levels(); ++l) {
        TZDBBTreePage page = ReadPage(pageNo);
        const int32_t pos = path.Level(l).Position;
        if (page.IsLeaf() != (l == path.Levels() - 1) || pos < 0 || pos >= page.Count())
            return false;
        path.Level(l).PageNo = pageNo;
        path.Level(l).Count = page.Count();
        if (!page.IsLeaf()) pageNo = page.Child(pos);
    }
    return true;
}

// With keepRoot the root page stays allocated and is rewritten as the empty root leaf; otherwise
// it is removed with the rest.
void TZDBBTree::Free(bool keepRoot) {
    std::unordered_set<int32_t> seen;
    FreeBelow(root_, 0, keepRoot, seen);
    if (keepRoot) {
        TZDBBTreePage root = ReadPage(root_);
        root.MakeEmptyRoot();
        root.MarkDirty();
    }
}

void TZDBBTree::FreeBelow(int32_t pageNo, int32_t depth, bool keepRoot,
                          std::unordered_set<int32_t>& seen) {
    // A damaged tree that points at a page twice must not free it twice.
    if (!seen.insert(pageNo).second) CircularLinks(pageNo, 0);
    if (depth == TZDBKeyPath::MaxLevels) CircularLinks(pageNo, 0);
    TZDBBTreePage page = ReadPage(pageNo);
    if (!page.IsLeaf()) {
        // Child page numbers are copied out first because the page is put back before its children
        // are freed.
        std::vector<int32_t> children;
        for (int32_t i = 0; i < page.Count(); ++i)
            children.push_back(page.Child(i));
        page.Release();
        for (int32_t child : children)
            FreeBelow(child, depth + 1, keepRoot, seen);
    } else {
        page.Release();
    }
    // Only the root at depth 0 survives, and only when keepRoot is set.
    if (depth > 0 || !keepRoot) manager_.RemovePage(session_, pageNo);
}
