#pragma once
// TZDBBTree: the page-level algorithms every B-tree of a table shares (record indexes, the
// record page index, the BLOB page index), over one page manager on behalf of one session.
//
// Contract:
// - The tree holds no page between operations; every page it reads or adds is released when
//   the operation ends, also on failure. Changed pages are marked dirty; writing or discarding
//   them is the page manager's and the transaction's business.
// - The root page number never changes: a root split moves the root's entries into two new
//   pages, and a root left with one child takes that child's entries back.
// - Keys are kept in order; with OrdersByReference equal keys are ordered by their leaf
//   reference (the record identifier), so every entry has one place.
// - Node entry i's key is a lower bound of every key under child i (entry 0's key is never
//   compared). Deleting only lowers separators or raises them to the next lower bound, so they
//   stay bounds of their subtrees.
// - Every page is checked as it is read (TZDBBTreePage); a path longer than 32 levels or a page
//   met twice on one way down is an integrity violation, never followed.
// - The tree takes no locks: callers hold the database data's lock.
#include "engine/tables/BTreePage.h"
#include "engine/tables/KeyPath.h"
#include "engine/tables/SearchOperator.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class TZDBBTreeKeyRef;
class TZDBPageManager;

class TZDBBTree {
public:
    TZDBBTree(TZDBPageManager& manager, int32_t session, TZDBBTreeKeyRef& keyRef,
              int32_t rootPageNo);

    // A new page made the empty root leaf of a tree with this key; returns its number.
    static int32_t CreateRoot(TZDBPageManager& manager, int32_t session,
                              const TZDBBTreeKeyRef& keyRef);

    // "Index key is too large for the page. KeySize=%d, PageDataSize=%d" (20044) unless a leaf
    // page holds one entry and a node page two.
    static void CheckKeyFits(const TZDBPageManager& manager, const TZDBBTreeKeyRef& keyRef);

    int32_t RootPageNo() const { return root_; }
    const TZDBBTreeShape& Shape() const { return shape_; }

    // Adds an entry; never fails for lack of room (the page splits).
    void Insert(const uint8_t* key, const uint8_t* reference);
    // Removes the entry with this key (and, when references order entries, this reference);
    // false when there is none.
    bool Delete(const uint8_t* key, const uint8_t* reference);
    // The path to the entry with this key (and reference); false when there is none.
    bool Find(const uint8_t* key, const uint8_t* reference, TZDBKeyPath& path);
    // The first entry satisfying `key op entry` in the direction: forward gives the first such
    // entry, backward the last. soNone takes the first or last entry.
    // The entry found is copied where outputs are given.
    bool Search(TZDBSearchOperator op, bool forward, const uint8_t* key, TZDBKeyPath& path,
                uint8_t* entryKey = nullptr, uint8_t* entryReference = nullptr);
    bool First(TZDBKeyPath& path) { return Search(soNone, true, nullptr, path); }
    bool Last(TZDBKeyPath& path) { return Search(soNone, false, nullptr, path); }
    // One entry on, copying the new entry's key and reference where given; false past the
    // last (first) entry, the path then unchanged. An empty path raises "Index error: invalid
    // position" (20069).
    bool Next(TZDBKeyPath& path, uint8_t* key = nullptr, uint8_t* reference = nullptr);
    bool Prior(TZDBKeyPath& path, uint8_t* key = nullptr, uint8_t* reference = nullptr);
    // The entry at a path; either output may be null. A path that no longer fits its leaf
    // raises "Index error: invalid position" (20069).
    void ReadEntry(const TZDBKeyPath& path, uint8_t* key, uint8_t* reference);
    void WriteReference(const TZDBKeyPath& path, const uint8_t* reference);

    // Entries in the tree (the leaves' counts).
    int64_t Count();
    // 1-based position of the entry at the path in key order.
    int64_t RecNo(const TZDBKeyPath& path);
    // The entry at a 1-based position: "Cannot retreive record from empty index" (20074),
    // "Cannot set RecNo greater than RecordCount" (20075).
    void EntryAtRecNo(int64_t recNo, uint8_t* key, uint8_t* reference);
    // Levels from the root to the leaves.
    int32_t Depth();
    // Fills the pages and counts of a path whose per-level positions are set; false when a
    // position does not exist in the tree.
    bool ResolvePath(TZDBKeyPath& path);

    // Frees every page of the tree; with keepRoot the root stays as the empty root leaf.
    void Free(bool keepRoot);

private:
    struct TSearchResult {
        bool Hit;
        int32_t Pos;
    };
    enum TSearchMode { smFirstEqual = 0, smLastEqual = 1, smAnyEqual = 2 };

    TZDBBTreePage ReadPage(int32_t pageNo) const;
    // Reads a page met on the way down from the root at `level`, checking it belongs there.
    TZDBBTreePage ReadOnPath(const TZDBKeyPath& path, int32_t pageNo) const;
    int CompareEntry(const TZDBBTreePage& page, int32_t i, const uint8_t* key,
                     const uint8_t* reference);
    // The node tie-break: the search key and reference against the first entry under a child.
    int CompareWithSubtree(int32_t pageNo, const uint8_t* key, const uint8_t* reference);
    TSearchResult BinarySearch(const TZDBBTreePage& page, TSearchMode mode, int32_t low,
                               const uint8_t* key, const uint8_t* reference);
    // Goes down as an insert of (key, reference) would; the path gets every node level.
    TZDBBTreePage DescendToLeaf(const uint8_t* key, const uint8_t* reference, TZDBKeyPath& path);
    // The first entry's key below a page (leftmost leaf).
    std::vector<uint8_t> FirstKeyBelow(int32_t pageNo);

    // The page at `level` of the path holds one entry more than fits; the path's position on
    // that level is the entry just inserted. Entries move to a neighbour with room, else pages
    // split (see BTreeInsert.cpp).
    void Overflow(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page);
    void SplitRoot(TZDBBTreePage& root);
    // Whether a neighbour of a full page takes entries from it rather than the two splitting.
    static bool HasRoom(const TZDBBTreePage& neighbour, const TZDBBTreePage& page);
    // Spreads the entries of children `first` (left) and `first + 1` (right, may be null) of
    // parent: left keeps leftCount entries, a new page linked after left takes the next
    // middleCount (none when 0), right the rest. Separators in parent follow; returns the
    // parent position of the new page, or -1 when there is none.
    int32_t Distribute(TZDBBTreePage& parent, int32_t first, TZDBBTreePage& left,
                       TZDBBTreePage* right, int32_t leftCount, int32_t middleCount);
    // Two full neighbours (children `first` and `first + 1`) spread over three pages.
    int32_t SplitThreeWays(TZDBBTreePage& parent, int32_t first, TZDBBTreePage& left,
                           TZDBBTreePage& right);
    // A neighbour's page read for moving entries: same level and shape as the page.
    TZDBBTreePage ReadSibling(int32_t pageNo, const TZDBBTreePage& page);

    void Rebalance(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page, bool keysMovedLeft);
    void CollapseRoot(TZDBBTreePage& root);
    void RemoveEmptyPage(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page, bool keysMovedLeft);
    void MergeLeft(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page, TZDBBTreePage& left);
    void MergeRight(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page, TZDBBTreePage& right);
    void RemoveFromParent(TZDBKeyPath& path, int32_t parentLevel, bool keysMovedLeft);
    // Keys left the subtree of the path's page at `level` to the left: the separator of the
    // nearest ancestor the path enters at a position above 0 becomes `key`.
    void RaiseAncestorSeparator(const TZDBKeyPath& path, int32_t level, const uint8_t* key);
    // For a merge of page into a neighbour on the right, the separator where the two pages'
    // ways part is lowered to the page's first key.
    void LowerRightSeparator(const TZDBKeyPath& path, int32_t level, const uint8_t* key);
    void Unlink(TZDBBTreePage& page);
    void FreePage(TZDBBTreePage& page);

    int32_t LeafStart(const TZDBBTreePage& page, TZDBSearchOperator op, bool forward,
                      const uint8_t* key);
    bool SearchBelow(int32_t pageNo, TZDBSearchOperator op, bool forward, const uint8_t* key,
                     TZDBKeyPath& path, uint8_t* entryKey, uint8_t* entryReference);
    bool Step(TZDBKeyPath& path, bool forward, uint8_t* key, uint8_t* reference);
    void CopyEntry(const TZDBBTreePage& leaf, int32_t pos, uint8_t* key, uint8_t* reference) const;
    TZDBBTreePage LeftmostLeaf();
    void FreeBelow(int32_t pageNo, int32_t depth, bool keepRoot, std::unordered_set<int32_t>& seen);

    TZDBPageManager& manager_;
    int32_t session_;
    TZDBBTreeKeyRef& keyRef_;
    int32_t root_;
    TZDBBTreeShape shape_;
};
