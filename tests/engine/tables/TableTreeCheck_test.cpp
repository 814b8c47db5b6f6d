// The check of a table's B-trees as the checking tool runs it: sound trees report nothing and
// account for their pages; keys out of order, separators that do not bound their children,
// and definitions that do not fit the fields are reported with the page and the tree.
#include "engine/tables/TableTreeCheck.h"

#include "RecordTestSupport.h"
#include "TablesTestSupport.h"
#include "engine/tables/BTreeRecordIndex.h"
#include "engine/tables/BTreeRecordPageIndex.h"

#include <fstream>

namespace {

constexpr int32_t kSession = 1;

class TableTreeCheckTest : public testing::Test {
protected:
    void SetUp() override {
        fields.Add("cislo", aftInteger);
        records = std::make_unique<TMemoryRecords>(fields.defs.MemoryRecordSize());
        db = std::make_unique<TTestDatabase>(512);
        definition.Name = "ix_cislo";
        definition.SetColumnCount(1);
        definition.GetColumn(0).FieldName = "cislo";
        TZDBBTreeRecordIndex index(nullptr, *db->pm, fields.defs, records.get());
        index.Create(kSession, definition, false);
        for (int32_t v = 0; v < 300; ++v) {
            std::vector<uint8_t> r = fields.NewRecord();
            fields.SetInteger(r, "cislo", v * 2);
            TZDBRecordID id;
            records->Insert(kSession, r.data(), id);
            index.Insert(kSession, r.data(), id);
        }
        TZDBBTreeRecordPageIndex pageIndex(*db->pm);
        pageIndex.CreateRoot(kSession);
        pageIndex.AddRecords(kSession, 77, 3);
        pageRoot = pageIndex.RootPageNo();
        TZDBKeyPath path;
        ASSERT_TRUE(index.FindRecord(kSession, records->records.begin()->second.data(),
                                     records->records.begin()->first, path));
        ASSERT_EQ(path.Levels(), 2);
        firstLeaf = path.Current().PageNo;
        db->pm->ApplyChanges(kSession);
    }
    TZDBTableTreeCheck Run() {
        TZDBTableTreeCheck check(*db->pm, kSession, "kvitems");
        check.CheckIndex(definition, fields.defs);
        check.CheckRecordPageIndex(pageRoot);
        check.CheckBlobPageIndex(-1);
        return check;
    }
    // Writes a 32-bit value into a B-tree page on disk (offset within the page's data).
    void Damage(int32_t pageNo, int32_t offset, int32_t value) {
        const int64_t at = db->pm->Front().PageOffset(pageNo) + 40 + offset;
        db->pm.reset();
        {
            std::fstream file(db->path, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(at);
            file.write(reinterpret_cast<const char*>(&value), 4);
        }
        db->Reopen();
    }

    TTestFields fields;
    std::unique_ptr<TMemoryRecords> records;
    std::unique_ptr<TTestDatabase> db;
    TZDBIndexDef definition;
    int32_t pageRoot = -1;
    int32_t firstLeaf = -1;
};

TEST_F(TableTreeCheckTest, SoundTreesReportNothingAndAccountForTheirPages) {
    TZDBTableTreeCheck check = Run();
    EXPECT_TRUE(check.Problems().empty());
    EXPECT_TRUE(check.Complete());
    int indexPages = 0, pageIndexPages = 0;
    for (const auto& [pageNo, structure] : check.Pages()) {
        if (structure == "table 'kvitems' index 'ix_cislo'") ++indexPages;
        if (structure == "table 'kvitems' record page index") ++pageIndexPages;
    }
    EXPECT_GT(indexPages, 3);
    EXPECT_EQ(pageIndexPages, 1);
    EXPECT_EQ(indexPages + pageIndexPages, static_cast<int>(check.Pages().size()));
}

TEST_F(TableTreeCheckTest, KeysOutOfOrderInALeaf) {
    // Entry 3 of the first leaf (key 6) gets the key 1000: it now exceeds entry 4's key.
    const int32_t entry3Key = 18 + 3 * 11 + 1;
    Damage(firstLeaf, entry3Key, 1000);
    TZDBTableTreeCheck check = Run();
    ASSERT_EQ(check.Problems().size(), 1u);
    const TZDBTreeProblem& p = check.Problems()[0];
    EXPECT_EQ(p.PageNo, firstLeaf);
    EXPECT_EQ(p.Structure, "table 'kvitems' index 'ix_cislo'");
    EXPECT_EQ(p.Message, "Index integrity violated. PageNo=" + std::to_string(firstLeaf) +
                             " EntryNo=4 - Native error: 20028");
    EXPECT_FALSE(check.Complete());
}

TEST_F(TableTreeCheckTest, SeparatorAboveItsChildsFirstKey) {
    // The root's entry 1 key is raised above the first key of its child.
    Damage(definition.RootPageNo, 18 + 9 + 1, 100000);
    TZDBTableTreeCheck check = Run();
    ASSERT_EQ(check.Problems().size(), 1u);
    EXPECT_EQ(check.Problems()[0].PageNo, definition.RootPageNo);
    EXPECT_NE(check.Problems()[0].Message.find("Native error: 20031"), std::string::npos)
        << check.Problems()[0].Message;
}

TEST_F(TableTreeCheckTest, ADefinitionThatDoesNotFitTheFields) {
    definition.GetColumn(0).FieldName = "jmeno";
    TZDBTableTreeCheck check = Run();
    ASSERT_EQ(check.Problems().size(), 1u);
    EXPECT_EQ(check.Problems()[0].Message, "Cannot find index field 'jmeno' - Native error: 20043");
    // The other trees are still checked and accounted for.
    ASSERT_EQ(check.Pages().size(), 1u);
    EXPECT_EQ(check.Pages()[0].first, pageRoot);
}

} // namespace
