// zdb sql through the real program: the shell's commands and output modes, its errors and exit
// status, and the JSON-lines interface.
#include "client/Database.h"
#include "client/Engine.h"
#include "client/ItemCatalogue.h"
#include "client/Table.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/Field.h"
#include "platform/os/TestTempDir.h"
#include "platform/text/DateTime.h"
#include "tools/ZdbRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ZdbSql : public ::testing::Test {
protected:
    // Every test starts from a freshly initialised catalogue. EXPECT is used instead of ASSERT
    // because ASSERT cannot be used in a constructor.
    ZdbSql() { EXPECT_EQ(RunZdb({"catalogue-init", db}, "", dir.Path()).status, 0); }

    // Two items: 10 "Šíp" with a three-byte picture, 255 "luk" without one.
    void AddItems() {
        TItemCatalogue catalogue(db);
        TItemRecord item;
        item.Cislo = 10;
        item.Jmeno = "Šíp";
        item.Grafika = "Art";
        item.Typ = ".png";
        item.HasPicture = true;
        // These three bytes come back as "<3 bytes>" in table and CSV output, and as the
        // four-character base64 "iVBO" in JSON.
        item.Picture = std::string("\x89PN", 3);
        catalogue.Append(item);
        // The reset clears HasPicture and Picture, so item 255 has a null obrazek.
        item = TItemRecord{};
        item.Cislo = 255;
        item.Jmeno = "luk";
        item.Grafika = "Tile";
        catalogue.Append(item);
    }

    TZdbRun Sql(std::vector<std::string> args, const std::string& input = "") {
        // "sql" and the file are put in front of the caller's arguments, so callers pass only
        // options and shell input.
        args.insert(args.begin(), {"sql", db});
        return RunZdb(args, input, dir.Path());
    }

    TTestTempDir dir;
    std::string db = dir.File("c.zdb");
};

TEST_F(ZdbSql, ShellCommandsListTablesAndSchema) {
    TZdbRun run = Sql({"-c", ".tables"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "kvitems\n");

    run = Sql({"-c", ".schema kvitems"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* part :
         {"CREATE TABLE kvitems (\n  id AUTOINC,\n  cislo INTEGER,\n", "  jmeno WIDESTRING(60),\n",
          "  obrazek BLOB\n);\n", "CREATE PRIMARY INDEX idxPrimaryKey ON kvitems (id);\n",
          "CREATE INDEX idxCislo ON kvitems (cislo);\n"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\nin:\n" << run.out;
    // With a single table, .schema without a name prints the same text as .schema kvitems.
    EXPECT_EQ(Sql({"-c", ".schema"}).out, run.out) << "one table: the same schema";
}

TEST_F(ZdbSql, ErrorsArePrintedAndStopATextOrAFile) {
    struct TCase {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {{"-c", "SELECT * FRM kvitems"},
         "",
         1,
         "",
         "zdb: Token 'FROM' expected, but 'FRM' found at line 1, column 10 - Native error: "
         "30184\n"},
        // A piped file stops at its first error: .tables never runs.
        {{},
         "SELECT *\nFROM ;\n.tables\n",
         1,
         "",
         "zdb: Unexpected end of SQL command found at line 2, column 1 - Native error: 30180\n"},
        {{}, ".mode tabular\n.tables\n", 1, "", "zdb: usage: .mode table|csv|json\n"},
        {{}, ".headers maybe\n", 1, "", "zdb: usage: .headers on|off\n"},
        {{},
         ".frobnicate\n",
         1,
         "",
         "zdb: unknown command or wrong arguments: \".frobnicate\"; try .help\n"},
        {{"-c", ".schema nosuch"}, "", 1, "", "zdb: "},
        {{},
         ".read " + std::string("/nonexistent/x.sql") + "\n",
         1,
         "",
         "zdb: cannot open '/nonexistent/x.sql'\n"},
        // .quit ends the input; the rest is not read.
        {{}, ".quit\nSELECT nonsense;\n", 0, "", ""},
        // Blank lines are skipped.
        {{}, "\n\n.tables\n", 0, "kvitems\n", ""},
    };
    for (const TCase& c : cases) {
        const TZdbRun run = Sql(c.args, c.input);
        // The label used in failure messages is the piped input plus the last argument; for the -c
        // cases that argument is the SQL text.
        const std::string what = c.input + (c.args.empty() ? "" : c.args.back());
        EXPECT_EQ(run.status, c.status) << what << run.err;
        EXPECT_EQ(run.out, c.out) << what;
        // Only the start of stderr is compared, so the ".schema nosuch" case checks just the "zdb:
        // " prefix and not the engine's message.
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << what;
        // An empty expected error means stderr must be completely empty, not just start with
        // nothing.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << what;
        }
    }
}

TEST_F(ZdbSql, ReadRunsAFileAndStopsAtItsError) {
    const std::string script = dir.File("s.sql");
    // The script fails on its second line, so only the first .tables prints "kvitems" and the
    // third line never runs.
    std::ofstream(script) << ".tables\nSELECT x FROM;\n.tables\n";
    const TZdbRun run = Sql({"-c", ".read " + script});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "kvitems\n");
    EXPECT_NE(run.err.find("zdb: Unexpected end of SQL command"), std::string::npos) << run.err;
}

TEST_F(ZdbSql, JsonLinesAnswerEveryLine) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {R"({"sql": "SELECT * FROM"})",
         R"({"code":30180,"error":"Unexpected end of SQL command found at line 1, column 10 - )"
         R"(Native error: 30180"})"},
        {R"({"sql": "SELECT a FROM t WHERE a = :p", "params": {"q": 1}})",
         R"({"code":30358,"error":"Value for parameter 'p' not found - Native error: 30358"})"},
        {R"(not json)", R"({"code":0,"error":"malformed JSON: )"},
        {R"([1, 2])", R"({"code":0,"error":"a request is an object with a \"sql\" string"})"},
        {R"({"sql": 5})", R"({"code":0,"error":"a request is an object with a \"sql\" string"})"},
        {R"({"sql": "SELECT 1", "params": [1]})",
         R"({"code":0,"error":"\"params\" must be an object"})"},
        {R"({"sql": "SELECT 1", "params": {"p": [1]}})",
         R"({"code":0,"error":"a parameter value must be a number, a string, true, false, )"
         R"(null or {\"base64\": \"...\"}"})"},
    };
    std::string input;
    for (const auto& c : cases)
        input += c.in + "\n\n"; // blank lines get no answer
    const TZdbRun run = Sql({"--jsonl"}, input);
    // Errors are reported as JSON objects, yet the exit status stays 0.
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    for (const auto& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << "no answer to " << c.in;
        // A prefix is compared because the malformed-JSON message continues with text this test
        // does not fix.
        EXPECT_EQ(line.substr(0, c.out.size()), c.out) << c.in;
    }
    std::string extra;
    // One line per request and no more.
    EXPECT_FALSE(std::getline(lines, extra)) << extra;
}

TEST_F(ZdbSql, QueryResultsInEveryMode) {
    AddItems();
    // In the expected tables, hex shows cislo in hexadecimal (10 gives "a", 255 gives "ff").
    // Numbers are right-aligned and text is left-aligned.
    const std::string query = "SELECT cislo, hex, jmeno, obrazek FROM kvitems ORDER BY cislo";
    const struct {
        std::string commands;
        std::string out;
    } cases[] = {
        {"", "+-------+-----+-------+-----------+\n"
             "| cislo | hex | jmeno | obrazek   |\n"
             "+-------+-----+-------+-----------+\n"
             "|    10 | a   | Šíp   | <3 bytes> |\n"
             "|   255 | ff  | luk   | NULL      |\n"
             "+-------+-----+-------+-----------+\n"},
        {".headers off\n", "+-----+----+-----+-----------+\n"
                           "|  10 | a  | Šíp | <3 bytes> |\n"
                           "| 255 | ff | luk | NULL      |\n"
                           "+-----+----+-----+-----------+\n"},
        {".mode csv\n", "cislo,hex,jmeno,obrazek\r\n10,a,Šíp,<3 bytes>\r\n255,ff,luk,\r\n"},
        {".mode json\n", R"([{"cislo":10,"hex":"a","jmeno":"Šíp","obrazek":{"base64":"iVBO"}},)"
                         R"({"cislo":255,"hex":"ff","jmeno":"luk","obrazek":null}])"
                         "\n"},
    };
    for (const auto& c : cases) {
        // Mode commands come before the query in the same piped input, so they apply to it.
        const TZdbRun run = Sql({}, c.commands + query + ";\n");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.commands;
    }
    // Several statements in one text: the last one's rows.
    const TZdbRun run =
        Sql({"-c", "SELECT cislo FROM kvitems; SELECT hex FROM kvitems WHERE cislo = 255"});
    EXPECT_EQ(run.out, "+-----+\n| hex |\n+-----+\n| ff  |\n+-----+\n") << run.err;
    // .timer adds the time after each statement.
    const TZdbRun timed = Sql({}, ".timer on\nSELECT cislo FROM kvitems WHERE cislo = 10;\n");
    // Only the prefix of the timer line is checked, because the measured time differs on every
    // run.
    EXPECT_NE(timed.out.find("\nRun Time: real "), std::string::npos) << timed.out;
}

TEST_F(ZdbSql, JsonLinesGiveRowsTypesAndValues) {
    AddItems();
    // Each request binds its parameter by name. The answers come back in request order, one line
    // each, with id 1 for the first item appended.
    const TZdbRun run =
        Sql({"--jsonl"},
            R"({"sql": "SELECT id, cislo, jmeno, obrazek FROM kvitems WHERE cislo = :c", )"
            R"("params": {"c": 10}})"
            "\n"
            R"({"sql": "SELECT cislo FROM kvitems WHERE jmeno = :n", "params": {"n": "luk"}})"
            "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              R"({"columns":["id","cislo","jmeno","obrazek"],)"
              R"("rows":[[1,10,"Šíp",{"base64":"iVBO"}]],"rows_affected":0,)"
              R"("types":["INTEGER","INTEGER","WIDESTRING","BLOB"]})"
              "\n"
              R"({"columns":["cislo"],"rows":[[255]],"rows_affected":0,"types":["INTEGER"]})"
              "\n");
}

TEST_F(ZdbSql, JsonLinesWriteEveryKindOfValue) {
    {
        // The scope closes the table and database before zdb opens the file.
        TZDBEngine engine;
        TComponent owner;
        auto* database = new TZDBDatabase(&owner);
        database->SetDatabaseName("kinds");
        database->SetDatabaseFileName(db);
        database->Open();
        TZDBTable table(&owner);
        table.SetDatabaseName("kinds");
        table.SetTableName("kinds");
        // The five columns cover float, logical, date, time and datetime, which the catalogue's
        // table does not have.
        for (const auto& [name, type] :
             std::vector<std::pair<const char*, uint8_t>>{{"f", aftFloat},
                                                          {"l", aftLogical},
                                                          {"d", aftDate},
                                                          {"h", aftTime},
                                                          {"s", aftDateTime}})
            table.AdvFieldDefs().Add(name).EngineType = type;
        table.CreateTable();
        table.Open();
        table.Append();
        table.FieldByName("f")->SetAsFloat(2.5);
        table.FieldByName("l")->SetAsBoolean(true);
        TDateTime date = 0, time = 0;
        ASSERT_TRUE(TryEncodeDate(2024, 2, 29, date));
        ASSERT_TRUE(TryEncodeTime(13, 5, 9, 0, time));
        table.FieldByName("d")->SetAsDateTime(date);
        table.FieldByName("h")->SetAsDateTime(time);
        // The datetime column gets the sum of the date and time values, which the JSON output
        // writes as one combined timestamp.
        table.FieldByName("s")->SetAsDateTime(date + time);
        table.Post();
        // The second row sets only l, so every other column reads back as null.
        table.Append();
        table.FieldByName("l")->SetAsBoolean(false);
        table.Post();
        table.Close();
    }
    // ORDER BY l DESC puts the true row first, which fixes the order of rows in the expected
    // output.
    const TZdbRun run = Sql({"--jsonl"}, R"({"sql": "SELECT * FROM kinds ORDER BY l DESC"})"
                                         "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, R"({"columns":["f","l","d","h","s"],"rows":[)"
                       R"([2.5,true,"2024-02-29","13:05:09","2024-02-29T13:05:09"],)"
                       R"([null,false,null,null,null]],"rows_affected":0,)"
                       R"("types":["FLOAT","LOGICAL","DATE","TIME","DATETIME"]})"
                       "\n");
}

TEST_F(ZdbSql, UsageErrors) {
    // Status 2 marks a usage error: --jsonl together with -c, or sql with no file. A file that
    // cannot be opened gives status 1.
    EXPECT_EQ(Sql({"--jsonl", "-c", "SELECT 1"}).status, 2);
    EXPECT_EQ(RunZdb({"sql"}, "", dir.Path()).status, 2);
    EXPECT_EQ(RunZdb({"sql", dir.File("missing.zdb"), "-c", ".tables"}, "", dir.Path()).status, 1);
}

} // namespace
