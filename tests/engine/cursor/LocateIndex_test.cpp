// Locate through an index: a key whose fields lead an index names the index conditions that
// let a scan read only that index's records for the key, and Locate finds exactly what a walk
// through every record finds (the same first record in the cursor's order, letter case and
// partial keys as asked, the cursor's range respected).
#include "CursorTestSupport.h"

#include "engine/tables/FieldData.h"
#include "engine/tables/ScanSearchCondition.h"
#include "sql/ExprFieldScope.h"
#include "sql/ScanFilter.h"

#include "platform/text/UserLocale.h"

#include <tuple>

namespace {

constexpr int32_t kItems = 60;

class LocateIndex : public ::testing::Test {
protected:
    LocateIndex() : process(dir.File("items.zdb")) {
        SetUserLocale("cs_CZ");
        process.CreateDatabase();
        session = process.Connect();
        TZDBIndexDef& byId = defs.indexes.AddIndexDef();
        byId.Name = "ById";
        byId.Primary = true;
        byId.SetColumns({"id"}, {"ASC"}, {"CASE"});
        TZDBIndexDef& byJmeno = defs.indexes.AddIndexDef();
        byJmeno.Name = "ByJmeno";
        byJmeno.SetColumns({"jmeno"}, {"ASC"}, {"NO_CASE"});
        TZDBIndexDef& byCisloJmeno = defs.indexes.AddIndexDef();
        byCisloJmeno.Name = "ByCisloJmeno";
        byCisloJmeno.SetColumns({"cislo", "jmeno"}, {"ASC", "ASC"}, {"CASE", "CASE"});
        {
            TTestCursor creator(*session);
            creator.cursor.Settings().Exclusive = true;
            creator.cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
        }
        items = std::make_unique<TTestCursor>(*session);
        items->Open();
        // Item i has id i and cislo 100 - i, so that the cislo order runs against the ids;
        // three more share cislo 50 with item 50.
        for (int32_t i = 1; i <= kItems; ++i)
            EXPECT_EQ(items->Add(100 - i, "item " + std::to_string(i)), crOK);
        for (const char* name : {"Dup c", "Dup a", "Dup b"})
            EXPECT_EQ(items->Add(50, name), crOK);
    }
    ~LocateIndex() override { SetUserLocale(""); }

    static TZDBVariant Int(int32_t v) { return TZDBVariant::FromInteger(v); }
    static TZDBVariant Text(const std::string& v) { return TZDBVariant::FromString(v); }

    // The id of the record Locate finds, 0 when none.
    int32_t LocatedId(const std::string& fields, const std::vector<TZDBVariant>& values,
                      TZDBLocateOptions options = {}) {
        if (!items->cursor.Locate(fields, values, options)) return 0;
        return items->Int(fId);
    }

    TTestTempDir dir;
    TCursorProcess process;
    std::unique_ptr<TZDBLocalSession> session;
    TItemTableDefs defs;
    std::unique_ptr<TTestCursor> items;
};

// The item table's definitions with an index on each key field and one on two of them.
struct TIndexedItems : TItemTableDefs {
    TIndexedItems() {
        const auto add = [this](const char* name, std::vector<std::string> columns,
                                std::vector<std::string> cases) {
            TZDBIndexDef& index = indexes.AddIndexDef();
            index.Name = name;
            index.ObjectID = 100 + indexes.Count();
            index.SetColumns(columns, std::vector<std::string>(columns.size(), "ASC"), cases);
            return &index;
        };
        indexes.GetIndexDef(0).ObjectID = 100;
        add("ById", {"id"}, {"CASE"})->Primary = true;
        add("ByJmeno", {"jmeno"}, {"NO_CASE"});
        add("ByCisloJmeno", {"cislo", "jmeno"}, {"CASE", "CASE"});
        TZDBIndexDef* temporary = add("SessionSeven", {"id"}, {"CASE"});
        temporary->Temporary = true;
        temporary->SessionID = 7;
    }
};

// The condition Locate makes for the key fields (table field numbers) and values.
std::unique_ptr<TZDBScanFilter> KeyCondition(const TZDBFieldDefs& fields,
                                             const std::vector<int32_t>& fieldNos,
                                             const std::vector<TZDBVariant>& values,
                                             bool caseInsensitive, bool partial) {
    auto filter = std::make_unique<TZDBScanFilter>(std::make_unique<TZDBFieldDefsScope>(fields));
    std::string names;
    for (int32_t no : fieldNos)
        names += (names.empty() ? "" : ";") + fields.GetFieldDef(no).Name;
    filter->Expression().BuildKeyCondition(filter->Scope(), names, values, caseInsensitive,
                                           partial);
    return filter;
}

} // namespace

TEST(LocateIndexConditions, EveryIndexLedByKeyFieldsGetsAnEqualCondition) {
    const TIndexedItems defs;
    struct TCase {
        const char* fields; // table field numbers, as digits
        std::vector<TZDBVariant> values;
        bool caseInsensitive, partial;
        // Per condition: index object id, key columns, whether the last one is a prefix.
        std::vector<std::tuple<int32_t, int32_t, bool>> conditions;
    };
    const auto text = [](const char* v) { return TZDBVariant::FromString(v); };
    const auto number = [](int32_t v) { return TZDBVariant::FromInteger(v); };
    const TCase cases[] = {
        {"0", {number(5)}, false, false, {{102, 1, false}}},
        {"1", {number(50)}, false, false, {{100, 1, false}, {104, 1, false}}},
        {"12",
         {number(50), text("Dup b")},
         false,
         false,
         {{100, 1, false}, {103, 1, false}, {104, 2, false}}},
        // The case-sensitive second column cannot serve a search that ignores case.
        {"12",
         {number(50), text("Dup b")},
         true,
         false,
         {{100, 1, false}, {103, 1, false}, {104, 1, false}}},
        {"2", {text("item 1")}, false, true, {{103, 1, true}}},
        {"21",
         {text("Dup"), number(50)},
         false,
         true,
         {{100, 1, false}, {103, 1, true}, {104, 2, true}}},
        // Values whose stored form would differ from them, and NULL: no index can be trusted.
        {"0", {TZDBVariant::FromDouble(5.5)}, false, false, {}},
        {"0", {TZDBVariant::Null()}, false, false, {}},
        {"2", {text(std::string(31, 'x').c_str())}, false, false, {}},
        {"3", {text("picture")}, false, false, {}},
    };
    for (const TCase& c : cases) {
        std::vector<int32_t> fieldNos;
        for (const char* f = c.fields; *f; ++f)
            fieldNos.push_back(*f - '0');
        auto locate = KeyCondition(defs.fields, fieldNos, c.values, c.caseInsensitive, c.partial);
        std::vector<TZDBScanSearchCondition> conditions;
        EXPECT_FALSE(locate->DeriveIndexConditions(defs.indexes, 3, conditions))
            << "the records are still tested";
        std::vector<std::tuple<int32_t, int32_t, bool>> got;
        for (const TZDBScanSearchCondition& condition : conditions) {
            got.emplace_back(condition.IndexID, condition.KeyFieldCount, condition.PartialKey);
            EXPECT_EQ(condition.Operator, soEqual);
            EXPECT_EQ(condition.Expression, locate.get());
            ASSERT_EQ(condition.KeyBuffer.size(),
                      static_cast<size_t>(defs.fields.MemoryRecordSize()));
            // The key holds the values in the index's key columns.
            const TZDBIndexDef* index = nullptr;
            for (int32_t i = 0; i < defs.indexes.Count(); ++i)
                if (defs.indexes.GetIndexDef(i).ObjectID == condition.IndexID)
                    index = &defs.indexes.GetIndexDef(i);
            ASSERT_NE(index, nullptr);
            for (int32_t column = 0; column < condition.KeyFieldCount; ++column) {
                const int32_t no = defs.fields.IndexOfName(index->GetColumn(column).FieldName);
                const size_t k = std::find(fieldNos.begin(), fieldNos.end(), no) - fieldNos.begin();
                ASSERT_LT(k, fieldNos.size());
                EXPECT_EQ(
                    ReadFieldValue(defs.fields.GetFieldDef(no), no, condition.KeyBuffer.data())
                        .Compare(c.values[k]),
                    zcrEqual)
                    << c.fields << " field " << no;
            }
        }
        EXPECT_EQ(got, c.conditions) << c.fields;
    }
}

TEST(LocateIndexConditions, ASessionsTemporaryIndexServesThatSessionOnly) {
    const TIndexedItems defs;
    auto locate = KeyCondition(defs.fields, {fId}, {TZDBVariant::FromInteger(9)}, false, false);
    std::vector<TZDBScanSearchCondition> mine, others;
    locate->DeriveIndexConditions(defs.indexes, 7, mine);
    locate->DeriveIndexConditions(defs.indexes, 3, others);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[1].IndexID, 105);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0].IndexID, 102);
}

TEST_F(LocateIndex, FindsWhatAWalkFindsInTheCursorsOrder) {
    struct TCase {
        const char* order;
        const char* fields;
        std::vector<TZDBVariant> values;
        TZDBLocateOptions options;
        int32_t id; // 0: not found
    };
    const TCase cases[] = {
        {"", "id", {Int(5)}, {}, 5},
        {"ByCislo", "id", {Int(5)}, {}, 5},
        // A value the field cannot hold as given is judged by the comparison alone.
        {"", "id", {TZDBVariant::FromDouble(5.5)}, {}, 0},
        {"", "id", {TZDBVariant::FromDouble(6.0)}, {}, 6},
        {"", "id", {TZDBVariant::Null()}, {}, 0},
        // The index ignores letter case, the locate does not: only the exact name matches.
        {"", "jmeno", {Text("ITEM 7")}, {}, 0},
        {"", "jmeno", {Text("ITEM 7")}, {true, false}, 7},
        // A case-sensitive index column cannot serve a case-insensitive search.
        {"", "cislo;jmeno", {Int(93), Text("ITEM 7")}, {true, false}, 7},
        {"", "cislo;jmeno", {Int(93), Text("ITEM 7")}, {}, 0},
        // Partial keys: the first match in the cursor's order, whatever the index's order.
        {"", "jmeno", {Text("item 1")}, {false, true}, 1},
        {"ByCislo", "jmeno", {Text("item 1")}, {false, true}, 19},
        {"ByJmeno", "jmeno", {Text("ITEM 2")}, {true, true}, 2},
        {"", "jmeno", {Text("dup")}, {true, true}, kItems + 1},
        {"ByJmeno", "jmeno", {Text("dup")}, {true, true}, kItems + 2},
        {"ByCislo", "cislo", {Int(50)}, {}, 50},
        {"ById", "cislo", {Int(50)}, {}, 50},
        {"ByCisloJmeno", "cislo", {Int(50)}, {}, kItems + 2},
        {"", "cislo;jmeno", {Int(50), Text("Dup")}, {false, true}, kItems + 1},
        {"", "cislo", {Int(1000)}, {}, 0},
    };
    for (const TCase& c : cases) {
        items->cursor.SetIndexName(c.order);
        EXPECT_EQ(LocatedId(c.fields, c.values, c.options), c.id)
            << c.fields << " in order '" << c.order << "'";
    }
}

TEST_F(LocateIndex, TheCursorsRangeStillHolds) {
    items->cursor.SetIndexName("ByCislo");
    std::vector<uint8_t> start(items->buffer.size()), end(items->buffer.size());
    for (auto* key : {&start, &end}) {
        items->cursor.InitRecord(key->data(), false);
        items->cursor.SetBuffer(key->data());
        items->Set(fCislo, key == &start ? 60 : 70);
    }
    items->cursor.SetBuffer(items->buffer.data());
    items->cursor.SetRange(start.data(), false, 1, end.data(), false, 1);
    EXPECT_EQ(LocatedId("id", {Int(35)}), 35);
    EXPECT_EQ(LocatedId("id", {Int(5)}), 0) << "cislo 95 lies outside the range";
}

TEST(LocateIndexConditions, AnIndexColumnSpeltInOtherLettersStillNamesTheKeyField) {
    TItemTableDefs defs;
    TZDBIndexDef& index = defs.indexes.AddIndexDef();
    index.Name = "ByCisloUpper";
    index.ObjectID = 300;
    index.SetColumns({"CISLO"}, {"ASC"}, {"CASE"});
    auto locate = KeyCondition(defs.fields, {fCislo}, {TZDBVariant::FromInteger(4)}, false, false);
    std::vector<TZDBScanSearchCondition> conditions;
    locate->DeriveIndexConditions(defs.indexes, 3, conditions);
    std::vector<int32_t> ids;
    for (const TZDBScanSearchCondition& condition : conditions)
        ids.push_back(condition.IndexID);
    EXPECT_EQ(ids, (std::vector<int32_t>{defs.indexes.GetIndexDef(0).ObjectID, 300}));
}
