// Inserting into a B-tree. The entry goes into its leaf; a page that no longer fits first hands
// entries to a neighbour under the same parent that has room, and only when both neighbours are
// full do two pages become three, so pages stay well filled (fewer pages to read) whatever
// order keys arrive in. Keys arriving in ascending or descending order (autoincrement ids)
// leave the full page full and start the next one with the new entry alone.
//
// Separators: a node entry's key bounds its child from below and entry 0's key is never
// compared, so before a node's entry 0 moves behind other entries its key is set from the
// parent's separator for that node, and every page whose first entry changed gets its first
// key as its separator. The keys under a parent do not change, so ancestors keep their bounds.
#include "engine/base/Bytes.h"
#include "engine/tables/BTree.h"
#include "engine/tables/BTreeErrors.h"
#include "engine/tables/BTreeKeyRef.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

using BTreeErrors::InvalidLink;
using BTreeErrors::Violated;

void TZDBBTree::Insert(const uint8_t* key, const uint8_t* reference) {
    const uint8_t* tieBreak = keyRef_.OrdersByReference() ? reference : nullptr;
    TZDBKeyPath path;
    TZDBBTreePage leaf = DescendToLeaf(key, tieBreak, path);
    const int32_t pos = BinarySearch(leaf, smAnyEqual, 0, key, tieBreak).Pos;
    path.Push(leaf.PageNo(), pos, leaf.Count());
    leaf.InsertEntry(pos, key, reference);
    leaf.MarkDirty();
    if (leaf.IsOverfull()) Overflow(path, path.Levels() - 1, leaf);
}

bool TZDBBTree::HasRoom(const TZDBBTreePage& neighbour, const TZDBBTreePage& page) {
    // Handing over only a few entries would leave both pages full for the next insert, each
    // time dirtying the neighbour and the parent for little: ask for an eighth of a page.
    const int32_t capacity = page.Capacity();
    return neighbour.Count() <= capacity - std::max(1, capacity / 8);
}

TZDBBTreePage TZDBBTree::ReadSibling(int32_t pageNo, const TZDBBTreePage& page) {
    TZDBBTreePage sibling = ReadPage(pageNo);
    // Entries are copied between the two as bytes: they must have one entry form.
    if (sibling.IsRoot() || sibling.IsLeaf() != page.IsLeaf() ||
        sibling.EntrySize() != page.EntrySize())
        Violated(pageNo, 0);
    return sibling;
}

void TZDBBTree::Overflow(TZDBKeyPath& path, int32_t level, TZDBBTreePage& page) {
    if (page.IsRoot()) {
        SplitRoot(page);
        return;
    }
    const int32_t parentLevel = level - 1;
    TZDBBTreePage parent = ReadPage(path.Level(parentLevel).PageNo);
    const int32_t pos = path.Level(parentLevel).Position;
    if (parent.IsLeaf() || pos < 0 || pos >= parent.Count() || parent.Child(pos) != page.PageNo())
        Violated(parent.PageNo(), pos);
    const int32_t count = page.Count();
    const int32_t inserted = path.Level(level).Position;

    int32_t added = -1;
    if (page.NextPageNo() == -1 && inserted == count - 1) {
        added = Distribute(parent, pos, page, nullptr, count - 1, 1);
    } else if (page.PrevPageNo() == -1 && inserted == 0) {
        added = Distribute(parent, pos, page, nullptr, 1, count - 1);
    } else {
        std::optional<TZDBBTreePage> left;
        if (pos > 0) {
            left.emplace(ReadSibling(parent.Child(pos - 1), page));
            if (left->NextPageNo() != page.PageNo() || page.PrevPageNo() != left->PageNo())
                InvalidLink(left->PageNo(), 0);
            if (HasRoom(*left, page)) {
                const int32_t total = left->Count() + count;
                Distribute(parent, pos - 1, *left, &page, total - total / 2, 0);
                return;
            }
        }
        if (pos + 1 < parent.Count()) {
            TZDBBTreePage right = ReadSibling(parent.Child(pos + 1), page);
            if (right.PrevPageNo() != page.PageNo() || page.NextPageNo() != right.PageNo())
                InvalidLink(right.PageNo(), 0);
            const int32_t total = count + right.Count();
            if (HasRoom(right, page)) {
                Distribute(parent, pos, page, &right, total / 2, 0);
                return;
            }
            added = SplitThreeWays(parent, pos, page, right);
        } else if (left) {
            added = SplitThreeWays(parent, pos - 1, *left, page);
        } else {
            added = Distribute(parent, pos, page, nullptr, count / 2, count - count / 2);
        }
    }
    if (added < 0 || !parent.IsOverfull()) return;
    path.Level(parentLevel).Position = added;
    page.Release();
    Overflow(path, parentLevel, parent);
}

int32_t TZDBBTree::SplitThreeWays(TZDBBTreePage& parent, int32_t first, TZDBBTreePage& left,
                                  TZDBBTreePage& right) {
    // Shares rounded up, so that the third page, which takes the rest, never gets more than the
    // others: with room for two entries, five entries go 2, 2, 1 and not 1, 1, 3.
    const int32_t total = left.Count() + right.Count();
    return Distribute(parent, first, left, &right, (total + 2) / 3, (total + 1) / 3);
}

int32_t TZDBBTree::Distribute(TZDBBTreePage& parent, int32_t first, TZDBBTreePage& left,
                              TZDBBTreePage* right, int32_t leftCount, int32_t middleCount) {
    const size_t keySize = static_cast<size_t>(shape_.KeySize);
    // Right's entry 0 may come to stand behind other entries: give it the bound its key stands
    // for. Left only loses or gains entries at its end, so its entry 0 stays first.
    if (right != nullptr && !right->IsLeaf())
        std::memcpy(right->Key(0), parent.Key(first + 1), keySize);
    std::optional<TZDBBTreePage> middle;
    if (middleCount > 0) {
        middle.emplace(TZDBBTreePage::Add(manager_, session_, shape_));
        middle->CopyHeaderFrom(left);
        const int32_t next = left.NextPageNo();
        middle->SetPrevPageNo(left.PageNo());
        middle->SetNextPageNo(next);
        left.SetNextPageNo(middle->PageNo());
        if (right != nullptr) {
            right->SetPrevPageNo(middle->PageNo());
        } else if (next != -1) {
            TZDBBTreePage after = ReadPage(next);
            if (after.PrevPageNo() != left.PageNo()) InvalidLink(next, 0);
            after.SetPrevPageNo(middle->PageNo());
            after.MarkDirty();
        }
    }
    // The pages' entries in order are one sequence; each page takes its share of it. While the
    // new page is still empty, left and right are adjacent in that sequence.
    TZDBBTreePage& next = middle ? *middle : *right;
    if (left.Count() > leftCount)
        left.MoveTailToFront(leftCount, next);
    else if (left.Count() < leftCount)
        right->MoveHeadTo(leftCount - left.Count(), left);
    if (middle && right != nullptr) {
        if (middle->Count() > middleCount)
            middle->MoveTailToFront(middleCount, *right);
        else if (middle->Count() < middleCount)
            right->MoveHeadTo(middleCount - middle->Count(), *middle);
    }
    left.MarkDirty();
    if (right != nullptr) {
        std::memcpy(parent.Key(first + 1), right->Key(0), keySize);
        right->MarkDirty();
    }
    parent.MarkDirty();
    if (!middle) return -1;
    middle->MarkDirty();
    uint8_t child[TZDBBTreePage::NodeReferenceSize];
    zdb::StoreLE(child, middle->PageNo());
    parent.InsertEntry(first + 1, middle->Key(0), child);
    return first + 1;
}

void TZDBBTree::SplitRoot(TZDBBTreePage& root) {
    TZDBBTreePage left = TZDBBTreePage::Add(manager_, session_, shape_);
    TZDBBTreePage right = TZDBBTreePage::Add(manager_, session_, shape_);
    left.CopyHeaderFrom(root);
    right.CopyHeaderFrom(root);
    root.MoveTailTo(root.Count() / 2, right);
    root.MoveTailTo(0, left);
    left.SetNextPageNo(right.PageNo());
    right.SetPrevPageNo(left.PageNo());
    root.SetLeaf(false);
    // The root becomes a node of two entries; entry 0's key is never compared.
    const std::vector<uint8_t> zeroKey(static_cast<size_t>(shape_.KeySize), 0);
    uint8_t child[TZDBBTreePage::NodeReferenceSize];
    zdb::StoreLE(child, left.PageNo());
    root.InsertEntry(0, zeroKey.data(), child);
    zdb::StoreLE(child, right.PageNo());
    root.InsertEntry(1, right.Key(0), child);
    root.MarkDirty();
    left.MarkDirty();
    right.MarkDirty();
}
