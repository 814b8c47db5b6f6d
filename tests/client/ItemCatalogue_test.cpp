// The item catalogue on real database files: a new catalogue's table, items and pictures
// appended and read back in both orders and by id, reads that hold no pictures once done, and a
// transaction that is not committed.
#include "client/ItemCatalogue.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The picture bytes depend on both the byte index and cislo, so items with equal sizes still
// differ and a picture given back for the wrong item is caught. pictureSize 0 gives no picture, an
// empty Typ and HasPicture false; Script is "i_" and cislo, for example "i_300".
TItemRecord Item(int32_t cislo, const std::string& grafika, const std::string& jmeno,
                 size_t pictureSize) {
    TItemRecord item;
    item.Cislo = cislo;
    item.Grafika = grafika;
    item.Jmeno = jmeno;
    item.Script = "i_" + std::to_string(cislo);
    item.Kategorie = "Zbraně";
    item.Podkategorie = "Meče";
    item.Typ = pictureSize ? ".png" : "";
    item.HasPicture = pictureSize > 0;
    item.Picture.resize(pictureSize);
    for (size_t b = 0; b < pictureSize; ++b)
        item.Picture[b] = static_cast<char>((b * 131 + cislo + b / 4099) % 256);
    return item;
}

// Compares every field but Id, which the catalogue assigns. The picture is checked in one
// assertion that prints only the size of the picture read, not its bytes.
void ExpectSame(const TItemRecord& got, const TItemRecord& expected) {
    EXPECT_EQ(got.Cislo, expected.Cislo);
    EXPECT_EQ(got.Grafika, expected.Grafika);
    EXPECT_EQ(got.Jmeno, expected.Jmeno);
    EXPECT_EQ(got.Script, expected.Script);
    EXPECT_EQ(got.Kategorie, expected.Kategorie);
    EXPECT_EQ(got.Podkategorie, expected.Podkategorie);
    EXPECT_EQ(got.Typ, expected.Typ);
    EXPECT_EQ(got.HasPicture, expected.HasPicture);
    EXPECT_TRUE(got.Picture == expected.Picture) << got.Picture.size();
}

class ItemCatalogueTest : public ::testing::Test {
protected:
    // Each test starts from a new file holding the five items, appended in one committed
    // transaction, so they get ids 1 to 5 in list order.
    void SetUp() override {
        TItemCatalogue::Create(file);
        // Both objects are local, so the file is closed again before the test opens it.
        TItemCatalogue catalogue(file);
        TItemTransaction transaction(catalogue);
        for (const TItemRecord& item : items)
            catalogue.Append(item);
        transaction.Commit();
    }

    TTestTempDir dir;
    std::string file = dir.File("orlivo.zdb");
    // Pictures from none to several compression blocks; names in several scripts.
    std::vector<TItemRecord> items = {
        Item(300, "Tile", "Železný pohár", 5000),
        Item(7, "Art", "日本語 😀", 200000),
        Item(255, "Gump", "", 0),
        Item(7, "Tile", "Meč, \"dlouhý\"", 1),
        Item(65535, "", "x", 65536),
    };
};

TEST_F(ItemCatalogueTest, ItemsComeBackByIdAndInCisloOrder) {
    TItemCatalogue catalogue(file);
    EXPECT_EQ(catalogue.Count(), 5);
    std::vector<TItemRecord> byId;
    catalogue.ForEach(TItemCatalogue::TOrder::Id,
                      [&byId](const TItemRecord& item) { byId.push_back(item); });
    ASSERT_EQ(byId.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(byId[i].Id, static_cast<int32_t>(i + 1));
        ExpectSame(byId[i], items[i]);
    }

    std::vector<int32_t> cislo;
    catalogue.ForEach(TItemCatalogue::TOrder::Cislo,
                      [&cislo](const TItemRecord& item) { cislo.push_back(item.Cislo); });
    // Equal values both appear; the two 7s are ids 2 and 4.
    EXPECT_EQ(cislo, (std::vector<int32_t>{7, 7, 255, 300, 65535}));

    TItemRecord found;
    ASSERT_TRUE(catalogue.Find(2, found));
    ExpectSame(found, items[1]);
    ASSERT_TRUE(catalogue.Find(5, found));
    ExpectSame(found, items[4]);
    // Ids outside 1 to 5, 0 included, are not found.
    EXPECT_FALSE(catalogue.Find(6, found));
    EXPECT_FALSE(catalogue.Find(0, found));

    // Counts by Grafika, matched exactly and with case: "Tile" gives 2, "tile" 0, and the item
    // with cislo 65535, which has an empty Grafika, makes "" give 1.
    EXPECT_EQ(catalogue.CountKind("Tile"), 2);
    EXPECT_EQ(catalogue.CountKind("Gump"), 1);
    EXPECT_EQ(catalogue.CountKind(""), 1);
    EXPECT_EQ(catalogue.CountKind("tile"), 0);
}

TEST_F(ItemCatalogueTest, ReadPicturesDoNotStayInMemory) {
    TItemCatalogue catalogue(file);
    const auto readEverything = [&catalogue] {
        catalogue.ForEach(TItemCatalogue::TOrder::Cislo, [](const TItemRecord&) {});
        TItemRecord found;
        for (int32_t id = 1; id <= 5; ++id)
            ASSERT_TRUE(catalogue.Find(id, found));
    };
    readEverything(); // the pages and the engine's reusable buffers are in place now
    const int64_t before = TZDBMemoryManager::Instance().AllocatedSize();
    for (int pass = 0; pass < 4; ++pass)
        readEverything();
    // The pictures come to 270 KB a pass: anything kept per read would show several times that.
    EXPECT_LT(TZDBMemoryManager::Instance().AllocatedSize() - before, 64 * 1024);
}

TEST_F(ItemCatalogueTest, AnUncommittedTransactionAddsNothing) {
    {
        TItemCatalogue catalogue(file);
        // The transaction is destroyed without Commit, so both appends are rolled back.
        TItemTransaction transaction(catalogue);
        catalogue.Append(Item(1, "Art", "gone", 3000));
        catalogue.Append(Item(2, "Art", "gone too", 90000));
        // Inside the transaction, Count already sees the two uncommitted items.
        EXPECT_EQ(catalogue.Count(), 7);
    }
    TItemCatalogue catalogue(file);
    // Reopening shows only the five committed items, and id 6 is not there.
    EXPECT_EQ(catalogue.Count(), 5);
    TItemRecord found;
    EXPECT_FALSE(catalogue.Find(6, found));
}

TEST_F(ItemCatalogueTest, CreateRefusesAFileThatExists) {
    const auto size = std::filesystem::file_size(file);
    try {
        TItemCatalogue::Create(file);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const EItemCatalogue& e) {
        EXPECT_EQ(std::string(e.what()), "'" + file + "' already exists");
    }
    // The refused call left the file's size and its five items as they were.
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(TItemCatalogue(file).Count(), 5);
}

} // namespace
