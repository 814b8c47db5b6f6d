// The processor's results: live and read-only ones, and which statement's rows a text with
// several statements gives.
#include "client/AdvFieldDefs.h"
#include "client/Database.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "platform/db/Field.h"
#include "sql/SQLProcessor.h"
#include "sql/SqlTestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Fixture whose constructor builds t with rows (1, x) and (2, y) and u with the single row 2 in
// the test database; gtest makes a new fixture for each test, so every test starts from these
// rows.
class SQLProcessor : public ::testing::Test {
protected:
    SQLProcessor() {
        db.MakeTable("t (a INTEGER, b STRING(10))", {"1|x", "2|y"});
        db.MakeTable("u (a INTEGER)", {"2"});
    }

    // Walks the table from First to Eof and collects the named field's text; the cursor is left at
    // Eof, so a caller that goes on using the table must move it back first.
    std::vector<std::string> Column(TZDBTable& table, const char* name) {
        std::vector<std::string> values;
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName(name)->AsString());
        return values;
    }

    TSqlTestDatabase db;
};

// With Live set, a single-table SELECT gives the base table itself: its name is t, it is editable,
// and a post goes into the stored rows.
TEST_F(SQLProcessor, LiveSingleTableResultIsTheEditableBaseTable) {
    db.Live = true;
    TZDBLocalSQLProcessor processor(&db);
    processor.SetSQLText("SELECT * FROM t WHERE a > 1");
    ASSERT_NE(processor.Execute(), nullptr);
    EXPECT_FALSE(processor.ResultIsReadOnly());
    TZDBTable& result = *processor.ResultTable();
    EXPECT_EQ(result.TableName(), "t");
    EXPECT_EQ(Column(result, "b"), std::vector<std::string>{"y"}) << "filtered by WHERE";
    // Column left the cursor at Eof; after the WHERE only the row with a = 2 remains, so First
    // lands on it.
    result.First();
    result.Edit();
    result.FieldByName("b")->SetAsString("changed");
    result.Post();

    // A separate processor that is not live reads t through a copy, so seeing "changed" at a = 2
    // shows that the post reached the stored table and not only the live cursor.
    db.Live = false;
    TZDBLocalSQLProcessor reader(&db);
    reader.SetSQLText("SELECT b FROM t ORDER BY a");
    reader.Execute();
    EXPECT_EQ(Column(*reader.ResultTable(), "b"), (std::vector<std::string>{"x", "changed"}));
}

// Each case yields a copy: either the connection is not live, or the query has a join, a computed
// column, TOP or DISTINCT, any of which rules out handing back the base table.
TEST_F(SQLProcessor, OtherResultsAreReadOnlyCopies) {
    const struct {
        bool live;
        const char* sql;
    } cases[] = {
        {false, "SELECT * FROM t"},         {true, "SELECT t.a FROM t JOIN u ON t.a = u.a"},
        {true, "SELECT a + 1 AS b FROM t"}, {true, "SELECT TOP 1 a FROM t"},
        {true, "SELECT DISTINCT a FROM t"},
    };
    for (const auto& c : cases) {
        db.Live = c.live;
        TZDBLocalSQLProcessor processor(&db);
        processor.SetSQLText(c.sql);
        ASSERT_NE(processor.Execute(), nullptr) << c.sql;
        EXPECT_TRUE(processor.ResultIsReadOnly()) << c.sql;
        // rfind with a start position of 0 can only match at the beginning, so a result of 0 means
        // the name starts with the prefix.
        EXPECT_EQ(processor.ResultTable()->TableName().rfind("TEMPORARY_TABLE_", 0), 0u)
            << c.sql << ": " << processor.ResultTable()->TableName();
    }
}

// Only the last statement's rows are kept: u's single value 2. A SELECT affects no rows, so the
// count is 0.
TEST_F(SQLProcessor, TheLastStatementGivesTheRows) {
    TZDBLocalSQLProcessor processor(&db);
    processor.SetSQLText("SELECT b FROM t; SELECT a FROM u;");
    processor.Execute();
    EXPECT_EQ(Column(*processor.ResultTable(), "a"), std::vector<std::string>{"2"});
    EXPECT_EQ(processor.RowsAffected(), 0);

    // An error stops the text at its statement; the processor can run again.
    processor.SetSQLText("SELECT b FROM t; SELECT nosuch FROM u");
    EXPECT_THROW(processor.Execute(), EZDBException);
    // The failed run leaves no result table, and the same processor then runs a new text normally.
    EXPECT_EQ(processor.ResultTable(), nullptr);
    processor.SetSQLText("SELECT a FROM t WHERE a = 1");
    processor.Execute();
    EXPECT_EQ(Column(*processor.ResultTable(), "a"), std::vector<std::string>{"1"});
}

} // namespace

// A read-only result's pictures are read from their base records: whole and decompressed as
// stored, and with a clear error once the record has changed since the query ran.
TEST_F(SQLProcessor, ResultPicturesComeFromTheirRecordsWhileTheyAreUnchanged) {
    TZDBTable items(nullptr);
    items.SetDatabaseName(TSqlTestDatabase::Name);
    items.SetTableName("items");
    items.AdvFieldDefs().Add("cislo").EngineType = aftInteger;
    TZDBAdvFieldDef& picture = items.AdvFieldDefs().Add("obrazek");
    picture.EngineType = aftGraphic;
    // The picture field is stored compressed in blocks of 8192 bytes, so a 30000-byte picture
    // spans four blocks and reading it back exercises decompression across block boundaries.
    picture.BlobCompressionAlgorithm = 1;
    picture.BlobCompressionLevel = 6;
    picture.BlobBlockSize = 8192;
    items.CreateTable();
    items.Open();
    const auto pictureOf = [](int32_t cislo) {
        // Gives each record a different length and content: for cislo 2 the picture is 30002
        // bytes, byte 7 is 14 (7 × 2) and byte 8 is 0 (8 / 100).
        std::string bytes(30000 + size_t(cislo), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i % 7 == 0 ? i * cislo : i / 100);
        return bytes;
    };
    // Inserted out of order, so the ORDER BY result rows do not match the physical order of the
    // records.
    for (int32_t cislo : {2, 1, 3}) {
        items.Append();
        items.FieldByName("cislo")->SetAsInteger(cislo);
        items.FieldByName("obrazek")->SetAsString(pictureOf(cislo));
        items.Post();
    }

    TZDBLocalSQLProcessor processor(&db);
    processor.SetSQLText("SELECT * FROM items ORDER BY cislo");
    ASSERT_NE(processor.Execute(), nullptr);
    TZDBTable& result = *processor.ResultTable();
    for (result.First(); !result.Eof(); result.Next()) {
        const int32_t cislo = result.FieldByName("cislo")->AsInteger();
        EXPECT_EQ(result.FieldByName("obrazek")->AsString(), pictureOf(cislo)) << cislo;
    }

    // Renumbers record 2 to 20 after the query has run. The result is still ordered 1, 2, 3, so
    // its first row points to an untouched record and its second row to the changed one, which
    // must fail with 20195.
    ASSERT_TRUE(items.Locate("cislo", {TVariant(int32_t{2})}, {}));
    items.Edit();
    items.FieldByName("cislo")->SetAsInteger(20);
    items.Post();
    result.First();
    EXPECT_EQ(result.FieldByName("obrazek")->AsString(), pictureOf(1)) << "unchanged";
    result.Next();
    try {
        (void)result.FieldByName("obrazek")->AsString();
        ADD_FAILURE() << "a changed record's picture was read";
    } catch (const EZDBException& error) {
        EXPECT_EQ(error.NativeError(), 20195) << error.what();
    }
}

namespace {

// A second database file, encrypted with a password, holding the table items.
std::string MakeOtherFile(const TSqlTestDatabase& db, const std::string& password) {
    const std::string path = db.Folder().File("other.zdb");
    TComponent owner;
    auto* database = new TZDBDatabase(&owner);
    // The connection name is used only while creating the file; the table below finds the database
    // through it.
    database->SetDatabaseName("othercreate");
    database->SetDatabaseFileName(path);
    database->SetPassword(password);
    database->CreateDatabase();
    database->Open();
    auto* table = new TZDBTable(&owner);
    table->SetDatabaseName("othercreate");
    table->SetTableName("items");
    table->AdvFieldDefs().Add("cislo").EngineType = aftInteger;
    table->CreateTable();
    table->Open();
    for (int32_t cislo : {7, 8}) {
        table->Append();
        table->FieldByName("cislo")->SetAsInteger(cislo);
        table->Post();
    }
    table->Close();
    database->Close();
    return path;
}

} // namespace

// In the join case, t.a = 2 leaves one row of t, and both 7 and 8 are greater than 2, so both rows
// come back.
TEST_F(SQLProcessor, TablesOfAnotherFileOpenThroughAConnectionOfTheirOwn) {
    const std::string path = MakeOtherFile(db, "secret");
    const struct {
        std::string sql;
        int32_t code; // 0: the rows 7 and 8; -1: an engine error; else its code
    } cases[] = {
        {"SELECT cislo FROM \"" + path + "\".items PASSWORD 'secret' ORDER BY cislo", 0},
        // Joined with a table of the query's own database.
        {"SELECT o.cislo FROM \"" + path +
             "\".items o PASSWORD 'secret', t WHERE o.cislo > t.a "
             "AND t.a = 2 ORDER BY 1",
         0},
        {"SELECT cislo FROM \"" + path + "\".items PASSWORD 'wrong'", -1},
        {"SELECT cislo FROM \"" + path + "\".items", -1},
        {"SELECT cislo FROM \"" + db.Folder().File("missing.zdb") + "\".items", 10303},
    };
    for (const auto& c : cases) {
        TZDBLocalSQLProcessor processor(&db);
        processor.SetSQLText(c.sql);
        if (c.code == 0) {
            processor.Execute();
            EXPECT_EQ(Column(*processor.ResultTable(), "cislo"),
                      (std::vector<std::string>{"7", "8"}))
                << c.sql;
        } else {
            try {
                processor.Execute();
                ADD_FAILURE() << "no error: " << c.sql;
            } catch (const EZDBException& e) {
                // A code of -1, for a wrong or missing password, checks only that an EZDBException
                // is thrown, not its code.
                if (c.code > 0) EXPECT_EQ(e.NativeError(), c.code) << e.what();
            }
        }
    }
    // A parameter may name the file and the table at once.
    TZDBLocalSQLProcessor processor(&db);
    // The parameter carries the quoted path together with .items and stands for :t in FROM; WHERE
    // cislo = 8 then keeps one of the file's two rows.
    processor.Params().AddParam().Name = "t";
    processor.Params().Items(0).SetAsString("\"" + path + "\".items");
    processor.SetSQLText("SELECT cislo FROM :t PASSWORD 'secret' WHERE cislo = 8");
    processor.Execute();
    EXPECT_EQ(Column(*processor.ResultTable(), "cislo"), std::vector<std::string>{"8"});
}
