#pragma once
// TZDBBTreePage: one pinned page of a B-tree (page type 12) and its entries. The page's data
// area (after the page manager's header) holds an 18-byte B-tree header, then the entries:
//
//    0  1  IsRoot
//    1  1  IsLeaf
//    2  4  PrevPageNo   left neighbour on the same level, -1 = none
//    6  4  NextPageNo   right neighbour on the same level, -1 = none
//   10  1  1 when the page was made the empty root leaf, else 0 (never read)
//   11  1  WideEntries  entries carry 6 more bytes (never written by this engine)
//   12  2  KeySize
//   14  4  EntryCount
//   16  2  ExtraHeaderSize: bytes between this header and the first entry
//
// An entry is the key, then the reference: the child's page number (4 bytes) in a node, the
// tree's leaf reference in a leaf. Every field read from a page is checked against the page
// size and the tree before use; a page that does not fit is reported as an integrity
// violation, never followed.
//
// An insert may leave the page one entry over-full: its in-memory image grows by that entry
// and the caller splits it before the page goes back to the page manager.
#include "engine/base/Bytes.h"
#include "engine/storage/PageGuard.h"

#include <cstdint>

// The shape every page of one tree shares.
struct TZDBBTreeShape {
    int32_t KeySize = 0;
    int32_t LeafReferenceSize = 0;
};

class TZDBBTreePage {
public:
    static constexpr int32_t HeaderSize = 18;
    static constexpr int32_t NodeReferenceSize = 4;
    static constexpr int32_t WideEntryExtra = 6;

    // An existing page of the tree, its header checked.
    static TZDBBTreePage Read(TZDBPageManager& manager, int32_t session, int32_t pageNo,
                              const TZDBBTreeShape& shape);
    // A new page of type 12 with a fresh header (not a root, not a leaf, no neighbours).
    static TZDBBTreePage Add(TZDBPageManager& manager, int32_t session,
                             const TZDBBTreeShape& shape);

    TZDBBTreePage(TZDBBTreePage&&) = default;
    TZDBBTreePage& operator=(TZDBBTreePage&&) = default;

    int32_t PageNo() const { return page_->PageNo; }
    bool IsRoot() const { return Data()[kIsRoot] != 0; }
    bool IsLeaf() const { return Data()[kIsLeaf] != 0; }
    int32_t PrevPageNo() const { return zdb::LoadLE<int32_t>(Data() + kPrev); }
    int32_t NextPageNo() const { return zdb::LoadLE<int32_t>(Data() + kNext); }
    int32_t Count() const { return zdb::LoadLE<int32_t>(Data() + kCount); }
    int32_t ExtraHeaderSize() const { return zdb::LoadLE<uint16_t>(Data() + kExtra); }
    bool WideEntries() const { return Data()[kWide] != 0; }
    int32_t ReferenceSize() const {
        return IsLeaf() ? shape_.LeafReferenceSize : NodeReferenceSize;
    }
    int32_t EntrySize() const {
        return shape_.KeySize + ReferenceSize() + (WideEntries() ? WideEntryExtra : 0);
    }
    // Bytes of the data area the B-tree may use.
    int32_t DataSize() const { return page_->DataSize(); }

    void SetRoot(bool root) { Data()[kIsRoot] = root ? 1 : 0; }
    void SetLeaf(bool leaf) { Data()[kIsLeaf] = leaf ? 1 : 0; }
    void SetPrevPageNo(int32_t pageNo);
    void SetNextPageNo(int32_t pageNo);
    void SetCount(int32_t count);

    const uint8_t* Key(int32_t i) const { return Entry(i); }
    uint8_t* Key(int32_t i) { return Entry(i); }
    const uint8_t* Reference(int32_t i) const { return Entry(i) + shape_.KeySize; }
    uint8_t* Reference(int32_t i) { return Entry(i) + shape_.KeySize; }
    // The child page of a node entry.
    int32_t Child(int32_t i) const { return zdb::LoadLE<int32_t>(Reference(i)); }
    void SetChild(int32_t i, int32_t pageNo) { zdb::StoreLE(Reference(i), pageNo); }

    // Whether the entries no longer fit the page: the page must be split.
    bool IsOverfull() const;
    // Whether the entries take less than half of the room for entries.
    bool IsUnderHalf() const;
    // Whether this page's entries and `count` more of the same size fit with room to spare.
    bool CanTake(int32_t count) const;
    // The most entries the page holds without being over-full.
    int32_t Capacity() const;

    // Inserts an entry at pos, shifting later ones; the image grows when the page is full.
    void InsertEntry(int32_t pos, const uint8_t* key, const uint8_t* reference);
    // "Index error: page is empty" (20025) on an empty page.
    void RemoveEntry(int32_t pos);
    // Entries [from, Count) go to the end of `to`; this page keeps the others.
    void MoveTailTo(int32_t from, TZDBBTreePage& to);
    // Entries [from, Count) go in front of the entries of `to`; this page keeps the others.
    void MoveTailToFront(int32_t from, TZDBBTreePage& to);
    // The first `count` entries go to the end of `to`; this page keeps the others.
    void MoveHeadTo(int32_t count, TZDBBTreePage& to);

    // The empty root leaf of a tree with the given key size.
    void MakeEmptyRoot();
    // A split-off page's header: the source's, without IsRoot and without neighbours.
    void CopyHeaderFrom(const TZDBBTreePage& source);
    // The root taking over its only child: the child's header (keeping IsRoot) and entries.
    void TakeOverChild(const TZDBBTreePage& child);

    void MarkDirty() { page_->Dirty = true; }
    TZDBPage* Page() const { return page_.Page(); }
    // Puts the page back now.
    void Release() { page_.Release(); }

private:
    // Field offsets in the B-tree header (see the layout above).
    static constexpr int kIsRoot = 0;
    static constexpr int kIsLeaf = 1;
    static constexpr int kPrev = 2;
    static constexpr int kNext = 6;
    static constexpr int kMadeEmptyRoot = 10;
    static constexpr int kWide = 11;
    static constexpr int kKeySize = 12;
    static constexpr int kCount = 14;
    static constexpr int kExtra = 16;

    TZDBBTreePage(TZDBPageGuard page, const TZDBBTreeShape& shape)
        : page_(std::move(page)), shape_(shape) {}
    void CheckHeader() const;
    uint8_t* Data() const { return page_->Data(); }
    uint8_t* Entry(int32_t i) const {
        return Data() + HeaderSize + ExtraHeaderSize() + i * EntrySize();
    }
    // Makes the image large enough for `count` entries.
    void Reserve(int32_t count);

    TZDBPageGuard page_;
    TZDBBTreeShape shape_;
};
