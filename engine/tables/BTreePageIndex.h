#pragma once
// TZDBBTreePageIndex: a B-tree listing pages of a table (its record pages, or its small BLOB
// pages) with a 16-bit value per page: the records on it, or the bytes in use. It lists only
// pages in use: a value that drops to 0 removes the page's entry.
//
// Contract: the object holds no page between operations; its root page number lives in the
// table's metadata (-1 until the tree is created, and every tree operation on -1 raises
// "Invalid page number").
#include "engine/tables/BTree.h"
#include "engine/tables/PageKeyRef.h"

#include <cstdint>

class TZDBPageManager;

struct TZDBPageIndexEntry {
    int32_t PageNo = -1;
    uint16_t Value = 0;
};

class TZDBBTreePageIndex {
public:
    explicit TZDBBTreePageIndex(TZDBPageManager& pages) : pages_(pages) {}
    TZDBBTreePageIndex(const TZDBBTreePageIndex&) = delete;
    TZDBBTreePageIndex& operator=(const TZDBBTreePageIndex&) = delete;
    virtual ~TZDBBTreePageIndex() = default;

    // Slot 0: whether a page whose value is `value` has room for `amount` more.
    virtual bool HasRoom(uint16_t value, int32_t amount) const = 0;

    // A new empty tree (its root an empty root leaf).
    void CreateRoot(int32_t session);
    // Frees every page of the tree; the root number becomes -1.
    void Drop(int32_t session);
    // Frees every page but the root.
    void Empty(int32_t session);
    void SetRootPageNo(int32_t pageNo) { root_ = pageNo; }
    int32_t RootPageNo() const { return root_; }

    bool First(int32_t session, TZDBKeyPath& path);
    bool Last(int32_t session, TZDBKeyPath& path);
    bool Next(int32_t session, TZDBKeyPath& path);
    bool Prior(int32_t session, TZDBKeyPath& path);
    bool Find(int32_t session, int32_t pageNo, TZDBKeyPath& path);
    TZDBPageIndexEntry Entry(int32_t session, const TZDBKeyPath& path);
    void WriteValue(int32_t session, const TZDBKeyPath& path, uint16_t value);

    // Adds to a page's value, listing the page when it is new: "Cannot add data item to page.
    // Page is full" (20106) when the page has no room for the amount.
    void Add(int32_t session, int32_t pageNo, int32_t amount);
    // With a negative newValue the value drops by `amount` ("Index error: page is empty", 20112,
    // when it holds less), otherwise it becomes newValue; at 0 the page leaves the index. A page
    // not listed raises "Invalid page number" (20111).
    void Remove(int32_t session, int32_t pageNo, int32_t amount, int32_t newValue);
    // A listed page with room for `amount`: first among the last leaf's pages from the highest
    // down, then among the first leaf's from the lowest up; -1 when none has room.
    int32_t FindPageWithSpace(int32_t session, int32_t amount);
    // The sum of all values.
    int64_t ValueSum(int32_t session);
    // The structural check of the tree; raises at the first violation.
    void Check(int32_t session);

protected:
    TZDBBTree Tree(int32_t session);
    int32_t PageDataSize() const;

private:
    TZDBPageManager& pages_;
    TZDBPageKeyRef keyRef_;
    int32_t root_ = -1;
};
