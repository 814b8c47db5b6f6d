// The page-level B-tree algorithms on a page index key (4-byte page numbers, 2-byte values),
// over a real database file.
#include "engine/tables/BTree.h"

#include "TablesTestSupport.h"
#include "engine/base/Bytes.h"
#include "engine/storage/PageGuard.h"
#include "engine/storage/PageType.h"
#include "engine/tables/BTreeChecker.h"
#include "engine/tables/PageKeyRef.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <string>

namespace {

// The session passed to every page-manager and tree call. ApplyChanges(kSession) commits that
// session's page changes.
constexpr int32_t kSession = 1;

struct TEntry {
    int32_t Key;
    uint16_t Value;
};

class BTreeTest : public testing::Test {
protected:
    // Each call replaces the whole database, so a test can start over inside its loop, and it
    // keeps the new root's page number in root.
    void Open(uint16_t pageSize) {
        db = std::make_unique<TTestDatabase>(pageSize);
        root = TZDBBTree::CreateRoot(*db->pm, kSession, keyRef);
    }
    // A fresh tree object is built over the stored root number on every call. The tests therefore
    // rely on the root keeping its page number as the tree grows and shrinks.
    TZDBBTree Tree() { return TZDBBTree(*db->pm, kSession, keyRef, root); }

    void Insert(int32_t key, uint16_t value) {
        uint8_t k[4], v[2];
        zdb::StoreLE(k, key);
        zdb::StoreLE(v, value);
        Tree().Insert(k, v);
    }
    // Returns false when the key is absent, as the repeated delete in the first test expects.
    bool Delete(int32_t key) {
        uint8_t k[4];
        zdb::StoreLE(k, key);
        return Tree().Delete(k, nullptr);
    }
    TEntry Read(const TZDBKeyPath& path) {
        uint8_t k[4], v[2];
        Tree().ReadEntry(path, k, v);
        return {zdb::LoadLE<int32_t>(k), zdb::LoadLE<uint16_t>(v)};
    }
    // Walks from First through Next until Next reports no further entry, collecting keys in tree
    // order.
    std::vector<int32_t> Forward() {
        std::vector<int32_t> keys;
        TZDBKeyPath path;
        TZDBBTree tree = Tree();
        for (bool ok = tree.First(path); ok; ok = tree.Next(path))
            keys.push_back(Read(path).Key);
        return keys;
    }
    std::vector<int32_t> Backward() {
        std::vector<int32_t> keys;
        TZDBKeyPath path;
        TZDBBTree tree = Tree();
        for (bool ok = tree.Last(path); ok; ok = tree.Prior(path))
            keys.push_back(Read(path).Key);
        return keys;
    }
    // The structural check; returns the number of pages of the tree.
    int64_t Check(int64_t expectedEntries) {
        // Checks the structure, then asks for the entry count both from the checker and from
        // Count(), so the two ways of counting must agree.
        TZDBBTreeChecker checker(*db->pm, kSession, keyRef, root);
        checker.Check();
        EXPECT_EQ(checker.EntryCount(), expectedEntries);
        EXPECT_EQ(Tree().Count(), expectedEntries);
        return checker.PageCount();
    }
    // Entries on the leaves over what the leaves could hold, after the structural check.
    double LeafFill() {
        TZDBBTreeChecker checker(*db->pm, kSession, keyRef, root);
        checker.Check();
        const int32_t dataSize = db->pm->PageSize() - db->pm->HeaderSize();
        // Leaf capacity counts 18 bytes of B-tree header and 6-byte entries (4-byte key, 2-byte
        // value). A 512-byte page has 472 data bytes, so a leaf holds (472 - 18) / 6 = 75 entries.
        const int32_t perLeaf = (dataSize - 18) / (4 + 2);
        return static_cast<double>(checker.EntryCount()) /
               static_cast<double>(checker.LeafCount() * perLeaf);
    }

    TZDBPageKeyRef keyRef;
    std::unique_ptr<TTestDatabase> db;
    int32_t root = -1;
};

TEST_F(BTreeTest, GrowsToThreeLevelsAndShrinksBackToAnEmptyRootLeaf) {
    Open(512);
    // The keys 1..6000 are stored times three, so the tree has gaps and every stored key is a
    // multiple of 3.
    std::vector<int32_t> keys(6000);
    std::iota(keys.begin(), keys.end(), 1);
    std::mt19937 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    for (int32_t k : keys)
        Insert(k * 3, static_cast<uint16_t>(k));
    // Three levels follow from the capacity: 6000 entries need at least 80 leaves of 75, and a
    // 512-byte node holds (472 - 18) / 8 = 56 eight-byte entries, so one node level above the
    // leaves is not enough.
    EXPECT_EQ(Tree().Depth(), 3);
    Check(6000);
    db->pm->ApplyChanges(kSession);

    std::vector<int32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t& k : sorted)
        k *= 3;
    EXPECT_EQ(Forward(), sorted);
    std::vector<int32_t> reversed(sorted.rbegin(), sorted.rend());
    EXPECT_EQ(Backward(), reversed);

    // The deletes run in a second shuffled order, different from the insert order.
    std::shuffle(keys.begin(), keys.end(), random);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(Delete(keys[i] * 3)) << keys[i];
        // Halfway through, at i = 3000, 2999 entries remain, and deleting the key just removed
        // must report false.
        if (i == keys.size() / 2) {
            Check(static_cast<int64_t>(keys.size() - i - 1));
            EXPECT_FALSE(Delete(keys[i] * 3));
        }
    }
    EXPECT_EQ(Tree().Depth(), 1);
    // Emptied, the tree is one root leaf: one level and one page.
    EXPECT_EQ(Check(0), 1);
    db->pm->ApplyChanges(kSession);

    // The root page is used again.
    Insert(42, 1);
    EXPECT_EQ(Forward(), std::vector<int32_t>{42});
    EXPECT_EQ(Check(1), 1);
}

// A full page hands entries to a neighbour with room and two full pages become three, so leaves
// end far fuller than the half a plain split leaves; keys in ascending or descending order (the
// autoincrement case) leave every leaf but the edge ones full.
TEST_F(BTreeTest, LeavesEndWellFilledInEveryInsertOrder) {
    struct TCase {
        const char* Order;
        double MinFill;
    };
    // Fill floors per insert order. Sorted input has to reach nearly full leaves; random input
    // only 80%.
    const TCase cases[] = {{"random", 0.80}, {"ascending", 0.97}, {"descending", 0.97}};
    const int32_t n = 40000;
    for (const TCase& c : cases) {
        Open(512);
        std::vector<int32_t> keys(n);
        std::iota(keys.begin(), keys.end(), 0);
        if (std::string(c.Order) == "random")
            std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
        if (std::string(c.Order) == "descending") std::reverse(keys.begin(), keys.end());
        for (size_t i = 0; i < keys.size(); ++i) {
            Insert(keys[i], static_cast<uint16_t>(keys[i]));
            // Mid-run checks come after inserts 1, 9974, 19947 and 29920, so the structure is
            // checked while the tree is still growing.
            if (i % 9973 == 0) Check(static_cast<int64_t>(i + 1));
        }
        Check(n);
        EXPECT_GE(LeafFill(), c.MinFill) << c.Order;
        std::vector<int32_t> sorted(keys);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Forward(), sorted) << c.Order;
        // Spot lookups at the lowest, middle and highest keys, each checking that the value stored
        // with the key comes back.
        for (int32_t k : {0, n / 2, n - 1}) {
            uint8_t key[4];
            zdb::StoreLE(key, k);
            TZDBKeyPath path;
            ASSERT_TRUE(Tree().Find(key, nullptr, path)) << c.Order << " " << k;
            EXPECT_EQ(Read(path).Value, static_cast<uint16_t>(k));
        }
    }
}

// Inserts into well-filled pages mixed with deletes that merge them: every page move keeps the
// keys, links and separators sound at every level.
TEST_F(BTreeTest, InsertsAndDeletesMixedKeepTheTreeSound) {
    Open(512);
    std::mt19937 random(11);
    std::set<int32_t> present;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 8000; ++i) {
            const int32_t k = static_cast<int32_t>(random() % 30000);
            // present mirrors the tree: a key is inserted only when it is new, so the tree never
            // receives a duplicate key.
            if (present.insert(k).second) Insert(k, 0);
        }
        for (int i = 0; i < 5000; ++i) {
            const int32_t k = static_cast<int32_t>(random() % 30000);
            // A key is deleted only if the mirror held it, so every Delete here must succeed.
            if (present.erase(k) == 1) {
                ASSERT_TRUE(Delete(k)) << k;
            }
        }
        Check(static_cast<int64_t>(present.size()));
    }
    EXPECT_EQ(Forward(), std::vector<int32_t>(present.begin(), present.end()));
    for (int32_t k : std::vector<int32_t>(present.begin(), present.end()))
        ASSERT_TRUE(Delete(k)) << k;
    EXPECT_EQ(Check(0), 1);
}

TEST_F(BTreeTest, DeletesInKeyOrderAndReverseOrderKeepTheTreeSound) {
    for (bool ascending : {true, false}) {
        Open(512);
        const int32_t n = 3000;
        for (int32_t k = 0; k < n; ++k)
            Insert(k, 0);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t k = ascending ? i : n - 1 - i;
            ASSERT_TRUE(Delete(k));
            // Checks after deletes 1, 501, ... 2501, counting the entries still left.
            if (i % 500 == 0) Check(n - i - 1);
        }
        EXPECT_EQ(Check(0), 1);
    }
}

TEST_F(BTreeTest, RootLeafOf101EntriesSplitsFiftyFiftyOneAndKeepsItsNumber) {
    // 660-byte pages: a leaf holds exactly 100 six-byte entries.
    Open(660);
    // A 660-byte page leaves 620 data bytes, so a leaf holds (620 - 18) / 6 = 100 entries. The 100
    // inserts fill the root leaf exactly.
    for (int32_t k = 1; k <= 100; ++k)
        Insert(k, 0);
    EXPECT_EQ(Tree().Depth(), 1);
    Insert(101, 0);
    EXPECT_EQ(Tree().Depth(), 2);
    // After the split the root keeps its page number and becomes a node over two leaves: the first
    // with keys 1..50 and the last with 51..101.
    EXPECT_EQ(Tree().RootPageNo(), root);
    TZDBKeyPath path;
    ASSERT_TRUE(Tree().First(path));
    // Level 0 of the path is the root, and Current() is the leaf the path ends on.
    EXPECT_EQ(path.Level(0).PageNo, root);
    EXPECT_EQ(path.Level(0).Count, 2);
    EXPECT_EQ(path.Current().Count, 50);
    ASSERT_TRUE(Tree().Last(path));
    EXPECT_EQ(path.Current().Count, 51);
    Check(101);
}

TEST_F(BTreeTest, SearchesByConditionInBothDirections) {
    Open(512);
    // Many pages, so the answers lie across page borders.
    for (int32_t k = 0; k < 2000; ++k)
        Insert(k * 10, static_cast<uint16_t>(k));
    struct TCase {
        TZDBSearchOperator Op;
        bool Forward;
        int32_t Key;
        int32_t Expected; // -1: nothing qualifies
    };
    // Worked rows: soGreater forward from 505 gives 510, and soLess backward from 500 gives 490. A
    // forward soLess starts at the smallest key, 0. soNone just gives the first or last entry,
    // depending on direction.
    const TCase cases[] = {
        {soEqual, true, 500, 500},
        {soEqual, true, 505, -1},
        {soEqual, false, 19990, 19990},
        {soGreater, true, 500, 510},
        {soGreater, true, 505, 510},
        {soGreater, true, 19990, -1},
        {soGreaterOrEqual, true, 500, 500},
        {soGreaterOrEqual, true, 501, 510},
        {soGreaterOrEqual, true, -5, 0},
        {soLess, true, 500, 0},
        {soLess, true, 0, -1},
        {soLessOrEqual, true, 0, 0},
        {soLess, false, 500, 490},
        {soLess, false, 505, 500},
        {soLess, false, 0, -1},
        {soLessOrEqual, false, 500, 500},
        {soLessOrEqual, false, 505, 500},
        {soLessOrEqual, false, -1, -1},
        {soGreater, false, 500, 19990},
        {soGreater, false, 19990, -1},
        {soGreaterOrEqual, false, 19990, 19990},
        {soNone, true, 0, 0},
        {soNone, false, 0, 19990},
    };
    for (const TCase& c : cases) {
        uint8_t key[4];
        zdb::StoreLE(key, c.Key);
        TZDBKeyPath path;
        const bool found = Tree().Search(c.Op, c.Forward, key, path);
        EXPECT_EQ(found, c.Expected != -1) << int(c.Op) << " " << c.Forward << " " << c.Key;
        // The entry is read only when a match was both reported and expected, so a wrong found
        // flag does not also produce a bogus read.
        if (found && c.Expected != -1) {
            EXPECT_EQ(Read(path).Key, c.Expected) << int(c.Op) << " " << c.Forward << " " << c.Key;
        }
    }
}

TEST_F(BTreeTest, MovingPastEitherEndAndPositions) {
    Open(512);
    for (int32_t k = 1; k <= 500; ++k)
        Insert(k, static_cast<uint16_t>(k));
    TZDBBTree tree = Tree();
    TZDBKeyPath path;
    ASSERT_TRUE(tree.First(path));
    EXPECT_FALSE(tree.Prior(path));
    EXPECT_EQ(Read(path).Key, 1);
    // RecNo counts from 1, so the last of 500 entries is 500. FractionalPosition is 0 at the first
    // entry and stays below 1 at the last.
    EXPECT_EQ(tree.RecNo(path), 1);
    EXPECT_DOUBLE_EQ(path.FractionalPosition(), 0.0);
    ASSERT_TRUE(tree.Last(path));
    EXPECT_FALSE(tree.Next(path));
    EXPECT_EQ(Read(path).Key, 500);
    EXPECT_EQ(tree.RecNo(path), 500);
    EXPECT_GT(path.FractionalPosition(), 0.9);
    EXPECT_LT(path.FractionalPosition(), 1.0);

    uint8_t key[4], value[2];
    tree.EntryAtRecNo(1, key, value);
    EXPECT_EQ(zdb::LoadLE<int32_t>(key), 1);
    tree.EntryAtRecNo(377, key, value);
    EXPECT_EQ(zdb::LoadLE<int32_t>(key), 377);
    // Record numbers beyond the entry count are refused with an engine error, not clamped.
    EXPECT_ZDB_ERROR(tree.EntryAtRecNo(501, key, value),
                     "Cannot set RecNo greater than RecordCount", 20075);
    TZDBKeyPath empty;
    // A path that was never positioned cannot be moved.
    EXPECT_ZDB_ERROR(tree.Next(empty), "Index error: invalid position", 20069);

    // Key paths order like their entries.
    TZDBKeyPath a, b;
    zdb::StoreLE(key, 100);
    ASSERT_TRUE(tree.Search(soEqual, true, key, a));
    zdb::StoreLE(key, 400);
    ASSERT_TRUE(tree.Search(soEqual, true, key, b));
    // Compare gives -1, 0 or 1 by entry order, and NumericPosition grows with position when both
    // calls get the same argument.
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
    EXPECT_EQ(a.Compare(a), 0);
    EXPECT_LT(a.NumericPosition(50), b.NumericPosition(50));

    // A new empty database checks the empty-tree cases.
    Open(512);
    TZDBBTree emptyTree = Tree();
    EXPECT_ZDB_ERROR(emptyTree.EntryAtRecNo(1, key, value),
                     "Cannot retreive record from empty index", 20074);
    EXPECT_FALSE(emptyTree.First(path));
}

TEST_F(BTreeTest, ValuesAreWrittenInPlace) {
    Open(4096);
    Insert(7, 1);
    uint8_t key[4], value[2];
    zdb::StoreLE(key, 7);
    TZDBKeyPath path;
    ASSERT_TRUE(Tree().Find(key, nullptr, path));
    zdb::StoreLE(value, uint16_t(99));
    // WriteReference overwrites the value of the entry the path points at. The commit and Reopen
    // show the change reaches the file.
    Tree().WriteReference(path, value);
    db->pm->ApplyChanges(kSession);
    db->Reopen();
    ASSERT_TRUE(Tree().Find(key, nullptr, path));
    EXPECT_EQ(Read(path).Value, 99);
}

TEST_F(BTreeTest, FreeingReturnsEveryPageOrKeepsTheRoot) {
    Open(512);
    for (int32_t k = 0; k < 3000; ++k)
        Insert(k, 0);
    db->pm->ApplyChanges(kSession);
    // Free(true) empties the tree but keeps its root page, so Check sees one page and inserting
    // again works.
    Tree().Free(true);
    EXPECT_EQ(Check(0), 1);
    Insert(5, 0);
    EXPECT_EQ(Forward(), std::vector<int32_t>{5});
    db->pm->ApplyChanges(kSession);

    for (int32_t k = 10; k < 3010; ++k)
        Insert(k, 0);
    db->pm->ApplyChanges(kSession);
    const int64_t pages = Check(3001);
    // Free(false) gives up every page, the root included. The pages are listed in the session's
    // RemovedPages, which must hold as many pages as Check counted, include the root, and, once
    // sorted, have no adjacent repeats, so no page appears twice.
    Tree().Free(false);
    // Every page of the tree, the root included, goes back to free space at the commit.
    std::vector<int32_t> removed = db->pm->FindSession(kSession)->RemovedPages;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(static_cast<int64_t>(removed.size()), pages);
    EXPECT_TRUE(std::binary_search(removed.begin(), removed.end(), root));
    EXPECT_EQ(std::adjacent_find(removed.begin(), removed.end()), removed.end());
    db->pm->ApplyChanges(kSession);
}

// A committed two-level tree whose pages are then damaged on disk, one field at a time: every
// operation that meets the damage fails with an engine error naming the page.
TEST_F(BTreeTest, DamagedPagesGiveEngineErrors) {
    struct TCase {
        const char* What;
        bool Leaf;      // damage the first leaf, else the root
        int32_t Offset; // in the B-tree header
        std::vector<uint8_t> Bytes;
        int32_t Code;
    };
    // An empty Bytes list means the damaged page's own number is written at the offset. That makes
    // the leaf's link at offset 6 point to itself, or makes the root's field four bytes past its
    // 18-byte header name the root.
    const TCase cases[] = {
        {"entry count too large", true, 14, {0xA0, 0x86, 0x01, 0x00}, 20028},
        {"negative entry count", true, 14, {0xFF, 0xFF, 0xFF, 0xFF}, 20028},
        {"other key size", true, 12, {9, 0}, 20028},
        {"extra header beyond the page", true, 16, {0xFF, 0xFF}, 20028},
        {"leaf links to itself", true, 6, {}, 20034},
        {"child is the root", false, 18 + 4, {}, 20032},
        {"child is a map page", false, 18 + 4, {0, 0, 0, 0}, 30434},
    };
    for (const TCase& c : cases) {
        Open(512);
        for (int32_t k = 0; k < 300; ++k)
            Insert(k, 0);
        db->pm->ApplyChanges(kSession);
        TZDBKeyPath path;
        ASSERT_TRUE(Tree().First(path));
        const int32_t leaf = path.Current().PageNo;
        ASSERT_EQ(path.Levels(), 2);
        const int32_t pageNo = c.Leaf ? leaf : root;
        std::vector<uint8_t> bytes = c.Bytes;
        if (bytes.empty()) {
            bytes.resize(4);
            zdb::StoreLE(bytes.data(), pageNo);
        }
        // The page's file offset plus 40 bytes plus the case's offset into the B-tree header.
        const int64_t at = db->pm->Front().PageOffset(pageNo) + 40 + c.Offset;
        // The page manager is dropped before the file is patched, and Reopen then reads the
        // damaged bytes from disk.
        db->pm.reset();
        {
            std::fstream file(db->path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(at);
            file.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        db->Reopen();
        // Any of Check, Count or a Find over the 300 keys may throw. Reaching the end without an
        // exception fails the case, and the exception's error code must match the case's.
        try {
            Check(300);
            TZDBBTree tree = Tree();
            tree.Count();
            for (int32_t k = 0; k < 300; ++k) {
                uint8_t key[4];
                zdb::StoreLE(key, k);
                tree.Find(key, nullptr, path);
            }
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EZDBException& e) {
            EXPECT_EQ(e.NativeError(), c.Code) << c.What << ": " << e.Message();
        }
    }
}

// Pages that hold only two entries: sharing a full page with a full neighbour over three pages
// must leave none of them over-full, in any insert order.
TEST_F(BTreeTest, PagesOfTwoEntriesSplitThreeWaysWithinTheirCapacity) {
    for (unsigned seed : {1u, 2u, 3u}) {
        // 18 bytes of header plus two 8-byte entries is exactly 34, and three 6-byte leaf entries
        // would need 36, so both kinds of page hold two entries.
        Open(74); // 34 bytes of data: two node entries of 8 or two leaf entries of 6 bytes
        std::vector<int32_t> keys(300);
        std::iota(keys.begin(), keys.end(), 0);
        std::shuffle(keys.begin(), keys.end(), std::mt19937(seed));
        for (size_t i = 0; i < keys.size(); ++i) {
            Insert(keys[i], static_cast<uint16_t>(keys[i]));
            // The structure is checked after every 50 inserts.
            if (i % 50 == 49) Check(static_cast<int64_t>(i + 1));
        }
        Check(static_cast<int64_t>(keys.size()));
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(Forward(), keys) << seed;
    }
}

TEST_F(BTreeTest, AKeyThatDoesNotFitThePageIsRefused) {
    // The tree object is not made here; creating its root alone must fail, since 18 + 16 = 34
    // bytes exceed the 24-byte data area.
    db = std::make_unique<TTestDatabase>(64);
    // 24 bytes of data: two node entries of 8 bytes need 18 + 16.
    EXPECT_ZDB_ERROR(TZDBBTree::CreateRoot(*db->pm, kSession, keyRef),
                     "Index key is too large for the page. KeySize=4, PageDataSize=24", 20044);
}

} // namespace
