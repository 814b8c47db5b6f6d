/*
 * Keeps one 16-bit count per table page in a B-tree keyed by page number, giving each page's
 * record count or bytes in use. Each operation builds a fresh TZDBBTree view from the page
 * manager, the key layout and the stored root number, so the object keeps no page between calls.
 * Add and Remove update an entry's value, FindPageWithSpace picks a page through the subclass's
 * HasRoom test, and ValueSum totals all values. CreateRoot or SetRootPageNo must come first, or
 * every tree operation raises.
 */
#include "engine/tables/BTreePageIndex.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/PageManager.h"
#include "engine/tables/BTreeChecker.h"

namespace {

// The largest value a 16-bit entry can hold; Add and Remove raise 20106 rather than let a value
// pass it.
constexpr int32_t kMaxValue = 0xFFFF;

// The 4-byte tree key of a page: the page number stored little-endian.
struct TPageKey {
    explicit TPageKey(int32_t pageNo) { zdb::StoreLE(Bytes, pageNo); }
    uint8_t Bytes[4];
};

} // namespace

TZDBBTree TZDBBTreePageIndex::Tree(int32_t session) {
    return TZDBBTree(pages_, session, keyRef_, root_);
}

int32_t TZDBBTreePageIndex::PageDataSize() const {
    return pages_.PageSize() - pages_.HeaderSize();
}

void TZDBBTreePageIndex::CreateRoot(int32_t session) {
    // The new root's number is kept here; the table's metadata must store it through RootPageNo to
    // reopen the tree.
    root_ = TZDBBTree::CreateRoot(pages_, session, keyRef_);
}

void TZDBBTreePageIndex::Drop(int32_t session) {
    Tree(session).Free(false);
    // Reset so later operations raise instead of using the freed root.
    root_ = -1;
}

void TZDBBTreePageIndex::Empty(int32_t session) {
    Tree(session).Free(true);
}

bool TZDBBTreePageIndex::First(int32_t session, TZDBKeyPath& path) {
    return Tree(session).First(path);
}

bool TZDBBTreePageIndex::Last(int32_t session, TZDBKeyPath& path) {
    return Tree(session).Last(path);
}

bool TZDBBTreePageIndex::Next(int32_t session, TZDBKeyPath& path) {
    return Tree(session).Next(path);
}

bool TZDBBTreePageIndex::Prior(int32_t session, TZDBKeyPath& path) {
    return Tree(session).Prior(path);
}

bool TZDBBTreePageIndex::Find(int32_t session, int32_t pageNo, TZDBKeyPath& path) {
    return Tree(session).Find(TPageKey(pageNo).Bytes, nullptr, path);
}

TZDBPageIndexEntry TZDBBTreePageIndex::Entry(int32_t session, const TZDBKeyPath& path) {
    uint8_t key[4], value[2];
    Tree(session).ReadEntry(path, key, value);
    // Both halves are decoded little-endian, matching how TPageKey and WriteValue store them.
    return {zdb::LoadLE<int32_t>(key), zdb::LoadLE<uint16_t>(value)};
}

void TZDBBTreePageIndex::WriteValue(int32_t session, const TZDBKeyPath& path, uint16_t value) {
    uint8_t bytes[2];
    zdb::StoreLE(bytes, value);
    Tree(session).WriteReference(path, bytes);
}

// Example: an unlisted page with amount 3 is inserted with value 3; a listed page holding 10 gets
// 15 when HasRoom(10, 5) passes.
void TZDBBTreePageIndex::Add(int32_t session, int32_t pageNo, int32_t amount) {
    TZDBBTree tree = Tree(session);
    TZDBKeyPath path;
    if (!tree.Find(TPageKey(pageNo).Bytes, nullptr, path)) {
        if (amount < 0 || amount > kMaxValue)
            throw EZDBException("Cannot add data item to page. Page is full", 20106);
        uint8_t value[2];
        zdb::StoreLE(value, static_cast<uint16_t>(amount));
        tree.Insert(TPageKey(pageNo).Bytes, value);
        return;
    }
    const uint16_t old = Entry(session, path).Value;
    // The sums are taken in 64 bits, so a large amount cannot overflow before the range test.
    if (!HasRoom(old, amount) || int64_t(old) + amount > kMaxValue || int64_t(old) + amount < 0)
        throw EZDBException("Cannot add data item to page. Page is full", 20106);
    WriteValue(session, path, static_cast<uint16_t>(old + amount));
}

void TZDBBTreePageIndex::Remove(int32_t session, int32_t pageNo, int32_t amount, int32_t newValue) {
    TZDBBTree tree = Tree(session);
    TZDBKeyPath path;
    if (!tree.Find(TPageKey(pageNo).Bytes, nullptr, path))
        throw EZDBException("Invalid page number", 20111);
    // A newValue of 0 or more replaces the value outright, and amount is ignored.
    int64_t value = newValue;
    if (newValue < 0) {
        const uint16_t old = Entry(session, path).Value;
        // A value below the amount would wrap: the index and the page disagree.
        if (old == 0 || old < amount) throw EZDBException("Index error: page is empty", 20112);
        value = old - amount;
    }
    if (value > kMaxValue) throw EZDBException("Cannot add data item to page. Page is full", 20106);
    // Example: old 4, amount 4 gives 0, so the entry is deleted rather than stored as 0.
    if (value == 0) {
        tree.Delete(TPageKey(pageNo).Bytes, nullptr);
        return;
    }
    WriteValue(session, path, static_cast<uint16_t>(value));
}

int32_t TZDBBTreePageIndex::FindPageWithSpace(int32_t session, int32_t amount) {
    TZDBBTree tree = Tree(session);
    TZDBKeyPath path;
    // First pass from the highest key downward, second pass from the lowest upward; an empty tree
    // returns -1 at once.
    for (const bool fromEnd : {true, false}) {
        if (!(fromEnd ? tree.Last(path) : tree.First(path))) return -1;
        // Each pass takes at most as many steps as the leaf it starts on holds.
        const int32_t leafEntries = path.Current().Count;
        for (int32_t i = 0; i < leafEntries; ++i) {
            const TZDBPageIndexEntry entry = Entry(session, path);
            if (HasRoom(entry.Value, amount)) return entry.PageNo;
            if (!(fromEnd ? tree.Prior(path) : tree.Next(path))) break;
        }
    }
    return -1;
}

int64_t TZDBBTreePageIndex::ValueSum(int32_t session) {
    TZDBBTree tree = Tree(session);
    TZDBKeyPath path;
    int64_t sum = 0;
    for (bool ok = tree.First(path); ok; ok = tree.Next(path))
        sum += Entry(session, path).Value;
    // Summed in 64 bits: many 16-bit values cannot overflow the total.
    return sum;
}

void TZDBBTreePageIndex::Check(int32_t session) {
    Tree(session); // the root number check
    TZDBBTreeChecker(pages_, session, keyRef_, root_).Check();
}
