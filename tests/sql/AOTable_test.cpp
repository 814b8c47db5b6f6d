// The leaf and the derived table over it: the catalogue's read-only listing path (rows copied
// into a temporary result table, sorted through an existing index or one on the copy), its
// condition in the leaf's cursor, computed columns and their names, DISTINCT, TOP, and the
// operators' messages.
#include "AOTestSupport.h"
#include "sql/operators/AOSQLTopRowCount.h"
#include "sql/operators/AOTableExpr.h"

namespace {

// Fixture that builds the items table, with or without an index on cislo, and wraps a leaf over it
// in a derived table through Listing.
class AOTableTest : public AOTest {
protected:
    // Items in this physical order; two with cislo 2 ("b" before "d"), one NULL cislo.
    void MakeItems(bool indexOnCislo) {
        // The id column is never set, so its value comes from the engine; the nullptr entries are
        // left unset too and read back as NULL.
        MakeTable("items",
                  {{"id", aftAutoInc},
                   {"cislo", aftInteger},
                   {"jmeno", aftString, 20},
                   {"hex", aftString, 4}},
                  {{nullptr, "3", "c", "A1"},
                   {nullptr, "2", "b", "B2"},
                   {nullptr, nullptr, "n", "A1"},
                   {nullptr, "1", "a", nullptr},
                   {nullptr, "2", "d", "A1"}},
                  indexOnCislo
                      ? std::vector<std::pair<std::string, std::string>>{{"idxCislo", "cislo"}}
                      : std::vector<std::pair<std::string, std::string>>{});
    }
    // SELECT <items> FROM items [ORDER BY cislo] as a read-only result: a leaf in a derived table.
    std::unique_ptr<TZDBAOTableExpr> Listing(std::vector<TZDBSelectListItem> items,
                                             const std::string& orderBy = "cislo",
                                             bool distinct = false) {
        // The leaf's result table is taken before the leaf is moved into the wrapper. An empty
        // orderBy skips SetOrderBy, so rows keep the base table's physical order, which the
        // DISTINCT test relies on.
        auto leaf = Leaf("items");
        leafTable = leaf->ResultTable();
        if (!orderBy.empty()) leaf->SetOrderBy(orderBy, "", "");
        auto wrapper = std::make_unique<TZDBAOTableExpr>(std::move(leaf), context);
        // The wrapper shows only the listed columns; the leaf's other columns remain and count as
        // hidden, as the hidden column case in MessagesAndCodes shows.
        wrapper->ApplySelectList(items, distinct);
        return wrapper;
    }

    // Set by each Listing call to the latest leaf's result table; it points into a tree owned by
    // the returned wrapper and is valid only while that wrapper lives.
    TZDBTable* leafTable = nullptr;
};

TEST_F(AOTableTest, DerivedTableCopiesRowsInCisloOrderThroughEitherIndex) {
    struct Case {
        bool indexOnCislo;
        const char* leafIndex; // the base table's current index while copying
    } cases[] = {{true, "idxCislo"}, {false, ""}};
    // Each case rebuilds items and drops it at the end, so the next MakeItems can create the table
    // again under the same name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexOnCislo ? "index on cislo" : "no index");
        MakeItems(c.indexOnCislo);
        auto listing = Listing(Items(Column("cislo"), Column("jmeno")));
        listing->Open(false, nullptr, nullptr);
        // Opening copies the leaf's rows into a result table rather than reading the base table in
        // place.
        EXPECT_TRUE(listing->IsMaterialized());
        // Equal keys keep the order the base table delivered them in: b before d.
        EXPECT_EQ(Rows(*listing), (std::vector<std::string>{"NULL|n", "1|a", "2|b", "2|d", "3|c"}));
        EXPECT_EQ(listing->GetRecordCount(), 5);
        // Without an index on the base table the copy is sorted, not the base table.
        EXPECT_EQ(listing->ResultTable()->IndexName().empty(), c.indexOnCislo);
        NewTable("items")->DeleteTable();
    }
}

TEST_F(AOTableTest, SelectStarCopiesEveryColumnAndAutoincBecomesInteger) {
    MakeItems(true);
    auto listing = Listing(Items(Star()), "cislo");
    listing->Open(false, nullptr, nullptr);
    EXPECT_EQ(Names(*listing), (std::vector<std::string>{"id", "cislo", "jmeno", "hex"}));
    // In cislo order the NULL row comes first; it was the third row appended, hence id 3.
    EXPECT_EQ(Rows(*listing).front(), "3|NULL|n|A1");
    const TZDBFieldDefs& fields = listing->ResultTable()->Cursor()->TableFieldDefs();
    EXPECT_EQ(fields.GetFieldDef(0).AdvancedFieldType, aftInteger);
}

TEST_F(AOTableTest, ConditionGoesIntoTheLeafsCursor) {
    MakeItems(true);
    struct Case {
        const char* condition;
        std::vector<std::string> rows;
    } cases[] = {
        {"cislo = 2", {"2|b", "2|d"}},
        {"cislo > 1 AND hex = 'A1'", {"2|d", "3|c"}},
        {"hex <> 'A1'", {"1|a", "2|b"}}, // a NULL hex is less than 'A1'
        {"cislo = 9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        auto listing = Listing(Items(Column("cislo"), Column("jmeno")));
        std::unique_ptr<TZDBExpression> condition = Condition(c.condition);
        // PushCondition takes ownership on success and empties the caller's pointer, which the
        // next line checks.
        ASSERT_TRUE(listing->PushCondition(condition));
        EXPECT_FALSE(condition) << "the leaf took it";
        listing->Open(false, nullptr, nullptr);
        EXPECT_EQ(Rows(*listing), c.rows);
    }
}

// Unaliased expressions get generated names starting with Expr, different from each other; a
// column or alias that would repeat cislo gets _1, then _2, in select-list order.
TEST_F(AOTableTest, ComputedColumnsAndUniqueNames) {
    MakeItems(true);
    auto listing = Listing(Items(Column("cislo"), Computed("cislo * 10"), Computed("jmeno || hex"),
                                 Column("jmeno", "", "cislo"), Computed("cislo + 1", "cislo")));
    listing->Open(false, nullptr, nullptr);
    const std::vector<std::string> names = Names(*listing);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "cislo");
    for (int i : {1, 2}) {
        EXPECT_EQ(names[i].rfind("Expr", 0), 0u) << names[i];
        EXPECT_GT(names[i].size(), 4u);
    }
    EXPECT_NE(names[1], names[2]);
    EXPECT_EQ(names[3], "cislo_1");
    EXPECT_EQ(names[4], "cislo_2");
    // The third row in cislo order is cislo 2, jmeno b, hex B2: cislo * 10 is 20, jmeno || hex is
    // bB2, and cislo + 1 is 3.
    EXPECT_EQ(Rows(*listing)[2], "2|20|bB2|b|3");
}

TEST_F(AOTableTest, DistinctKeepsTheFirstOfEachRepeatedRow) {
    MakeItems(true);
    // With no ORDER BY the hex values arrive as A1, B2, A1, NULL, A1; DISTINCT keeps A1, B2 and
    // NULL, each at its first place.
    auto listing = Listing(Items(Column("hex")), "", true);
    listing->Open(false, nullptr, nullptr);
    EXPECT_EQ(Rows(*listing), (std::vector<std::string>{"A1", "B2", "NULL"}));
}

// The sorted copy gives cislo as NULL, 1, 2, 2, 3 and rows count from 1: firstRow 2 with count 2
// gives 1 and 2, firstRow 4 with count 10 stops at the fifth row, -1 starts at the first row,
// count 0 gives nothing and firstRow 9 lies past the end.
TEST_F(AOTableTest, TopTakesItsRowsInTheInputsOrder) {
    MakeItems(false);
    struct Case {
        int64_t firstRow;
        int64_t count;
        std::vector<std::string> rows;
    } cases[] = {
        {-1, 2, {"NULL", "1"}}, {2, 2, {"1", "2"}}, {4, 10, {"2", "3"}}, {1, 0, {}}, {9, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstRow);
        auto listing = Listing(Items(Column("cislo")));
        TZDBAOSQLTopRowCount top(std::move(listing), c.firstRow, c.count, context);
        top.Open(false, nullptr, nullptr);
        EXPECT_EQ(Rows(top), c.rows);
    }
}

TEST_F(AOTableTest, ConditionsAboveTopOrRenamedColumnsStayAbove) {
    MakeItems(false);
    // TOP 2 of cislo order is NULL and 1; cislo > 0 above it leaves 1 alone.
    auto top =
        std::make_unique<TZDBAOSQLTopRowCount>(Listing(Items(Column("cislo"))), 1, 2, context);
    std::unique_ptr<TZDBExpression> positive = Condition("cislo > 0");
    // PushCondition reports success, yet the rows show the condition applied after TOP: inside the
    // leaf, TOP 2 would have given 1 and 2.
    ASSERT_TRUE(top->PushCondition(positive));
    top->Open(false, nullptr, nullptr);
    EXPECT_EQ(Rows(*top), (std::vector<std::string>{"1"}));

    // jmeno named cislo: the condition reads the renamed column, not the table's cislo.
    auto renamed = Listing(Items(Column("jmeno", "", "cislo")));
    std::unique_ptr<TZDBExpression> named = Condition("cislo = 'b'");
    ASSERT_TRUE(renamed->PushCondition(named));
    renamed->Open(false, nullptr, nullptr);
    EXPECT_EQ(Rows(*renamed), (std::vector<std::string>{"b"}));
}

TEST_F(AOTableTest, ConditionsReadTheEnclosingQuerysRow) {
    MakeItems(true);
    // The enclosing query stands on its second row, cislo 2.
    auto outer = Leaf("items", "o");
    outer->Open(false, nullptr, nullptr);
    outer->First();
    outer->Next();
    // In the derived-table case cislo is not in the select list, so the condition reads a hidden
    // column; in both cases o.cislo comes from the outer leaf given to Open.
    for (bool onLeaf : {true, false}) {
        SCOPED_TRACE(onLeaf ? "leaf (index range refused)" : "derived table");
        auto leaf = Leaf("items");
        leaf->SetOrderBy("jmeno", "", "");
        if (onLeaf) leaf->AddCondition(Condition("items.cislo = o.cislo"));
        auto listing = std::make_unique<TZDBAOTableExpr>(std::move(leaf), context);
        auto items = Items(Column("jmeno"));
        listing->ApplySelectList(items, false);
        if (!onLeaf) listing->AddCondition(Condition("cislo = o.cislo"));
        // The outer leaf stays positioned on its second row while the listing is read.
        listing->Open(false, outer.get(), nullptr);
        EXPECT_EQ(Rows(*listing), (std::vector<std::string>{"b", "d"}));
    }
}

// The INTO target is a real table named copy in aotest; it outlives the listing, which is
// destroyed at the closing brace before the table is read again.
TEST_F(AOTableTest, IntoTargetGetsTheRowsAndStays) {
    MakeItems(false);
    {
        auto listing = Listing(Items(Column("cislo"), Column("jmeno")));
        listing->SetIntoTarget("copy", "aotest", false);
        listing->Open(false, nullptr, nullptr);
        EXPECT_EQ(listing->ResultTable()->TableName(), "copy");
        EXPECT_EQ(listing->ResultTable()->RecordCount(), 5);
    }
    auto copied = std::make_unique<TZDBAOTableExpr>(Leaf("copy"), context);
    // Sorting on both fields returns the two cislo 2 rows as b then d whatever order the copy
    // holds them in.
    copied->SetOrderBy("cislo;jmeno", "", "");
    copied->Open(false, nullptr, nullptr);
    EXPECT_EQ(Rows(*copied), (std::vector<std::string>{"NULL|n", "1|a", "2|b", "2|d", "3|c"}));
}

TEST_F(AOTableTest, CompressedPicturesReadBackFromTheResult) {
    std::unique_ptr<TZDBTable> made = NewTable("pics");
    made->AdvFieldDefs().Add("n").EngineType = aftInteger;
    TZDBAdvFieldDef& picture = made->AdvFieldDefs().Add("obrazek");
    picture.EngineType = aftGraphic;
    // These settings make the column's blobs stored compressed; the test checks only that they
    // read back intact through the result table.
    picture.BlobCompressionAlgorithm = 1;
    picture.BlobCompressionLevel = 6;
    picture.BlobBlockSize = 8192;
    made->CreateTable();
    made->Open();
    std::vector<std::string> pictures;
    for (int n = 0; n < 3; ++n) {
        // Text that compresses, over several blocks.
        std::string bytes;
        // The loop stops once the text reaches at least 20000, 40000 or 60000 bytes for n of 0, 1
        // or 2, each more than two 8192-byte blocks before compression.
        for (int i = 0; bytes.size() < 20000u * (n + 1); ++i)
            bytes += "picture " + std::to_string(n) + " line " + std::to_string(i) + "\n";
        pictures.push_back(bytes);
        made->Append();
        made->FieldByName("n")->SetAsInteger(n);
        made->FieldByName("obrazek")->SetAsString(bytes);
        made->Post();
    }
    made->Close();
    auto leaf = Leaf("pics");
    // With n also as the second argument the rows are expected in descending n, as the pairing of
    // read[i] with pictures[2 - i] shows.
    leaf->SetOrderBy("n", "n", "");
    TZDBAOTableExpr listing(std::move(leaf), context);
    auto items = Items(Star());
    listing.ApplySelectList(items, false);
    listing.Open(false, nullptr, nullptr);
    TZDBTable& result = *listing.ResultTable();
    std::vector<std::string> read;
    for (result.First(); !result.Eof(); result.Next())
        read.push_back(result.FieldByName("obrazek")->AsString());
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(read[i] == pictures[2 - i]) << "picture " << 2 - i << " read back wrong";
}

// A listing's result table is a temporary table named with the TEMPORARY_TABLE_ prefix, removed
// when the listing is destroyed, both after a normal open and after an open that throws.
TEST_F(AOTableTest, TemporaryResultTablesGoOnEveryPath) {
    MakeItems(false);
    std::string name;
    {
        auto listing = Listing(Items(Column("cislo")));
        listing->Open(false, nullptr, nullptr);
        name = listing->ResultTable()->TableName();
        EXPECT_EQ(name.rfind("TEMPORARY_TABLE_", 0), 0u) << name;
        EXPECT_TRUE(TemporaryTableExists(name));
    }
    EXPECT_FALSE(TemporaryTableExists(name));

    // Materializing fails on the fourth row, cislo 1: a division by zero.
    auto listing = Listing(Items(Column("cislo")));
    listing->AddCondition(Condition("10 / (cislo - 1) > 0"));
    EXPECT_EQ(ErrorCode([&] { listing->Open(false, nullptr, nullptr); }), 30128);
    // A failed materialization still leaves the partly filled result table attached, so its name
    // can be read.
    ASSERT_NE(listing->ResultTable(), nullptr);
    name = listing->ResultTable()->TableName();
    EXPECT_TRUE(TemporaryTableExists(name));
    listing.reset();
    EXPECT_FALSE(TemporaryTableExists(name));
}

// Each case must raise an engine error; the native code is compared exactly, the message only by
// its start.
TEST_F(AOTableTest, MessagesAndCodes) {
    MakeItems(true);
    struct Case {
        const char* what;
        std::function<void()> run;
        int32_t code;
        const char* message;
    } cases[] = {
        {"missing table", [&] { Leaf("nosuch"); }, 10303,
         "Error on opening table \"nosuch\" (InMemory = 0) in SQL query: "},
        {"other table in the select list",
         [&] {
             // The column names table other, which is neither the table name items nor the alias
             // i.
             auto leaf = Leaf("items", "i");
             auto items = Items(Column("cislo", "other"));
             leaf->ApplySelectList(items, false);
         },
         30327,
         "Invalid table name in reference. Table name = items, table alias = i, tname = other"},
        {"unknown column", [&] { Listing(Items(Column("nosuch"))); }, 30197,
         "Field 'nosuch' not found"},
        {"column number",
         [&] {
             auto leaf = Leaf("items");
             // items has four columns, so number 7 is out of range.
             leaf->GetColumnValue(7);
         },
         10311, "Invalid field number - FieldNo = 7, FieldCount = 4"},
        {"hidden column",
         [&] {
             auto listing = Listing(Items(Column("cislo")));
             listing->Open(false, nullptr, nullptr);
             listing->First();
             // Column 2 is jmeno: it is in the result table but not in the select list, so reading
             // it is refused.
             listing->GetColumnValue(2);
         },
         10312,
         "Cannot access hidden field: table name = items, field name = jmeno, display name = , "
         "FieldNo = 2"},
        {"ORDER BY column",
         [&] {
             // The leaf gets no ORDER BY, so the unknown column is only met by the wrapper's own
             // ORDER BY at Open.
             auto listing = Listing(Items(Column("cislo")), "");
             listing->SetOrderBy("nosuch", "", "");
             listing->Open(false, nullptr, nullptr);
         },
         30195, "Column 'nosuch' from ORDER BY clause not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        EXPECT_EQ(ErrorCode(c.run, &message), c.code);
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

} // namespace
