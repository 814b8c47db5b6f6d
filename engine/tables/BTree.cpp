/*
 * Walks a B-tree stored in the pages of a page manager. The constructor and CreateRoot check that
 * a key fits a page, and ReadOnPath reads a page while guarding against cycles and misplaced
 * roots. BinarySearch finds positions within one page, and DescendToLeaf and Find combine the two
 * to go from the root to a leaf entry, recording the route in a TZDBKeyPath. When an index orders
 * equal keys by reference, a tie in an inner node is settled by the first leaf entry beneath that
 * child, because node entries carry no reference.
 */
#include "engine/tables/BTree.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BTreeErrors.h"
#include "engine/tables/BTreeKeyRef.h"

#include <algorithm>

using BTreeErrors::CircularLinks;
using BTreeErrors::Violated;

TZDBBTree::TZDBBTree(TZDBPageManager& manager, int32_t session, TZDBBTreeKeyRef& keyRef,
                     int32_t rootPageNo)
    : manager_(manager), session_(session), keyRef_(keyRef),
      root_(rootPageNo), shape_{keyRef.KeySize(), keyRef.ReferenceSize()} {
    // A negative root number is rejected before any page is read.
    if (rootPageNo < 0) throw EZDBException("Invalid page number", 20064);
    CheckKeyFits(manager, keyRef);
}

void TZDBBTree::CheckKeyFits(const TZDBPageManager& manager, const TZDBBTreeKeyRef& keyRef) {
    // A leaf must hold one entry and a node two (the root a split leaves behind).
    const int32_t dataSize = manager.PageSize() - manager.HeaderSize();
    // With a 100-byte key and an 8-byte reference, a leaf entry needs 108 bytes and two node
    // entries need 2 x (100 + NodeReferenceSize). The larger of the two plus the B-tree page
    // header must fit the page's data area.
    const int64_t largest =
        std::max<int64_t>(2 * (int64_t(keyRef.KeySize()) + TZDBBTreePage::NodeReferenceSize),
                          int64_t(keyRef.KeySize()) + keyRef.ReferenceSize());
    if (TZDBBTreePage::HeaderSize + largest > dataSize)
        throw EZDBException(20044,
                            "Index key is too large for the page. KeySize=%d, "
                            "PageDataSize=%d",
                            {keyRef.KeySize(), dataSize});
}

int32_t TZDBBTree::CreateRoot(TZDBPageManager& manager, int32_t session,
                              const TZDBBTreeKeyRef& keyRef) {
    CheckKeyFits(manager, keyRef);
    TZDBBTreePage root =
        TZDBBTreePage::Add(manager, session, {keyRef.KeySize(), keyRef.ReferenceSize()});
    root.MakeEmptyRoot();
    root.MarkDirty();
    return root.PageNo();
}

TZDBBTreePage TZDBBTree::ReadPage(int32_t pageNo) const {
    return TZDBBTreePage::Read(manager_, session_, pageNo, shape_);
}

TZDBBTreePage TZDBBTree::ReadOnPath(const TZDBKeyPath& path, int32_t pageNo) const {
    // A page already on the path means the links loop back. It is reported through CircularLinks
    // with the current position.
    if (path.Contains(pageNo)) CircularLinks(pageNo, path.Current().Position);
    TZDBBTreePage page = ReadPage(pageNo);
    // The root is the only page flagged as root: a child flagged so belongs to another tree.
    if (page.IsRoot() != path.IsEmpty()) Violated(pageNo, 0);
    // An inner node with no entries cannot route a search.
    if (!page.IsLeaf() && page.Count() == 0) Violated(pageNo, 0);
    return page;
}

int TZDBBTree::CompareEntry(const TZDBBTreePage& page, int32_t i, const uint8_t* key,
                            const uint8_t* reference) {
    const bool leaf = page.IsLeaf();
    // In a leaf the key comparison also gets the entry's reference and the leaf flag. In a node it
    // gets neither.
    const int c = keyRef_.CompareKeys(key, page.Key(i), leaf ? page.Reference(i) : nullptr, leaf);
    // Ties are broken only when a reference was given. Otherwise equal keys compare equal.
    if (c != 0 || reference == nullptr) return c;
    if (leaf) return keyRef_.CompareReferences(reference, page.Reference(i));
    // A node entry has no reference of its own, so the tie is settled against the first leaf entry
    // of that child's subtree.
    return CompareWithSubtree(page.Child(i), key, reference);
}

int TZDBBTree::CompareWithSubtree(int32_t pageNo, const uint8_t* key, const uint8_t* reference) {
    for (int32_t depth = 0;; ++depth) {
        // Capping the depth at MaxLevels stops a loop of first-child links from running forever.
        if (depth == TZDBKeyPath::MaxLevels) CircularLinks(pageNo, 0);
        TZDBBTreePage page = ReadPage(pageNo);
        if (page.Count() == 0) Violated(pageNo, 0);
        if (page.IsLeaf()) {
            const int c = keyRef_.CompareKeys(key, page.Key(0), page.Reference(0), true);
            return c != 0 ? c : keyRef_.CompareReferences(reference, page.Reference(0));
        }
        pageNo = page.Child(0);
    }
}

TZDBBTree::TSearchResult TZDBBTree::BinarySearch(const TZDBBTreePage& page, TSearchMode mode,
                                                 int32_t low, const uint8_t* key,
                                                 const uint8_t* reference) {
    const int32_t count = page.Count();
    if (count == 0) return {false, 0};
    int32_t lo = low;
    int32_t hi = count - 1;
    if (mode == smAnyEqual) {
        while (lo <= hi) {
            const int32_t mid = (lo + hi) / 2;
            const int c = CompareEntry(page, mid, key, reference);
            if (c == 0) return {true, mid};
            if (c < 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        // A miss returns where the key would go: with entries 10, 20, 30 and key 25 the search
        // ends with lo = 2.
        return {false, lo};
    }
    // First equal: the first entry not below the key; last equal: the last entry not above it.
    // Bisecting straight to the edge keeps long runs of equal keys cheap.
    bool hit = false;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const int c = CompareEntry(page, mid, key, reference);
        if (c == 0) hit = true;
        // First-equal moves hi left on equality, so lo ends at the first equal entry. Last-equal
        // moves lo right, so lo - 1 is the last one. With entries 5, 7, 7, 7, 9 and key 7, first
        // gives 1 and last gives 3.
        if (c < 0 || (c == 0 && mode == smFirstEqual))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    if (!hit) return {false, lo};
    return {true, mode == smFirstEqual ? lo : lo - 1};
}

TZDBBTreePage TZDBBTree::DescendToLeaf(const uint8_t* key, const uint8_t* reference,
                                       TZDBKeyPath& path) {
    path.Clear();
    int32_t pageNo = root_;
    for (;;) {
        TZDBBTreePage page = ReadOnPath(path, pageNo);
        if (page.IsLeaf()) return page;
        // The search starts at 1 so entry 0's key is never compared. With node keys 20 and 40 at
        // positions 1 and 2, key 30 misses at 2 and goes to child 1, key 20 hits child 1, and key
        // 10 misses at 1 and goes to child 0.
        const TSearchResult r = BinarySearch(page, smAnyEqual, 1, key, reference);
        const int32_t child = r.Hit ? r.Pos : r.Pos - 1;
        path.Push(pageNo, child, page.Count());
        pageNo = page.Child(child);
    }
}

std::vector<uint8_t> TZDBBTree::FirstKeyBelow(int32_t pageNo) {
    for (int32_t depth = 0;; ++depth) {
        if (depth == TZDBKeyPath::MaxLevels) CircularLinks(pageNo, 0);
        TZDBBTreePage page = ReadPage(pageNo);
        if (page.Count() == 0) Violated(pageNo, 0);
        // A copy of the leftmost leaf entry's key is returned.
        if (page.IsLeaf()) return {page.Key(0), page.Key(0) + shape_.KeySize};
        pageNo = page.Child(0);
    }
}

bool TZDBBTree::Find(const uint8_t* key, const uint8_t* reference, TZDBKeyPath& path) {
    // The reference counts only for indexes that order by reference. Otherwise the leaf search
    // looks for the first entry with an equal key.
    const uint8_t* tieBreak = keyRef_.OrdersByReference() ? reference : nullptr;
    TZDBBTreePage leaf = DescendToLeaf(key, tieBreak, path);
    const TSearchResult r =
        BinarySearch(leaf, tieBreak ? smAnyEqual : smFirstEqual, 0, key, tieBreak);
    if (!r.Hit) return false;
    // The leaf and the hit position are appended, so the path ends at the found entry.
    path.Push(leaf.PageNo(), r.Pos, leaf.Count());
    return true;
}
