/*
 * Gives each test a fresh database file in a temporary folder: a throwaway TZDBDatabase creates
 * the file, then the fixture's own database opens it as aotest, the name the operator context and
 * every table made here use. MakeTable fills tables row by row, Leaf wraps a fresh table in a
 * TZDBAOTable, Condition and Value parse expression text, and Column, Star, Computed and Items
 * build select lists. Rows and Names read an operator back as text through its visible columns,
 * and ErrorCode turns an engine exception into its native code.
 */
#pragma once
// Operator trees built by hand over the tables of a database file made through the table
// component, and
// their result rows as text ("1|abc|NULL"), for the relational operator tests.
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/Field.h"
#include "platform/os/TestTempDir.h"
#include "sql/Lexer.h"
#include "sql/operators/AO.h"
#include "sql/operators/AOTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// One column of a test table: name, engine type and size.
struct TAOTestColumn {
    const char* Name;
    uint8_t Type;
    int32_t Size = 0;
};

// nullptr is NULL.
using TAOTestRow = std::vector<const char*>;

class AOTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so folder exists here; creator only creates the
    // file and is destroyed when the constructor ends.
    AOTest() {
        TZDBDatabase creator(nullptr);
        creator.SetDatabaseName("creator");
        creator.SetDatabaseFileName(folder.File("ao.zdb"));
        creator.CreateDatabase();
        database.SetDatabaseName("aotest");
        database.SetDatabaseFileName(folder.File("ao.zdb"));
        database.Open();
        context.DatabaseName = "aotest";
    }

    std::unique_ptr<TZDBTable> NewTable(const std::string& name) {
        auto table = std::make_unique<TZDBTable>();
        table->SetDatabaseName("aotest");
        table->SetTableName(name);
        return table;
    }

    // A table with the columns, the rows in this order, and indexes ("name:fields").
    void MakeTable(const std::string& name, const std::vector<TAOTestColumn>& columns,
                   const std::vector<TAOTestRow>& rows,
                   const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
        // Row values match columns by position; a nullptr, or a row shorter than the column list,
        // leaves those fields unset, and they read back as NULL.
        std::unique_ptr<TZDBTable> made = NewTable(name);
        TZDBTable& table = *made;
        for (const TAOTestColumn& column : columns) {
            TZDBAdvFieldDef& field = table.AdvFieldDefs().Add(column.Name);
            field.EngineType = column.Type;
            field.Size = column.Size;
        }
        for (const auto& [indexName, fields] : indexes)
            table.AdvIndexDefs().Add(indexName, fields, 0);
        table.CreateTable();
        table.Open();
        for (const TAOTestRow& row : rows) {
            table.Append();
            for (size_t i = 0; i < row.size(); ++i)
                if (row[i]) table.FieldByName(columns[i].Name)->SetAsString(row[i]);
            table.Post();
        }
        table.Close();
    }

    // The leaf owns a new, unopened table of that name.
    std::unique_ptr<TZDBAOTable> Leaf(const std::string& name, const std::string& alias = "") {
        return std::make_unique<TZDBAOTable>(NewTable(name), name, alias, context);
    }

    static std::unique_ptr<TZDBExpression> Condition(const std::string& text) {
        TZDBLexer lexer(text, nullptr);
        lexer.NextCommand();
        auto expression = std::make_unique<TZDBExpression>();
        expression->ParseCondition(nullptr, lexer);
        return expression;
    }

    static std::unique_ptr<TZDBExpression> Value(const std::string& text) {
        TZDBLexer lexer(text, nullptr);
        lexer.NextCommand();
        auto expression = std::make_unique<TZDBExpression>();
        expression->ParseValueExpression(nullptr, lexer);
        return expression;
    }

    static TZDBSelectListItem Column(const std::string& name, const std::string& table = "",
                                     const std::string& alias = "") {
        TZDBSelectListItem item;
        item.FieldName = name;
        item.TableName = table;
        item.Alias = alias;
        return item;
    }
    static TZDBSelectListItem Star(const std::string& table = "") {
        TZDBSelectListItem item;
        item.Star = true;
        item.TableName = table;
        return item;
    }
    static TZDBSelectListItem Computed(const std::string& text, const std::string& alias = "") {
        TZDBSelectListItem item;
        item.IsExpression = true;
        item.Expression = Value(text);
        item.Alias = alias;
        return item;
    }
    // The fold pushes the items in argument order; each is moved in because a computed item holds
    // its parsed expression.
    template <typename... T> static std::vector<TZDBSelectListItem> Items(T... items) {
        std::vector<TZDBSelectListItem> list;
        (list.push_back(std::move(items)), ...);
        return list;
    }

    // The shown columns of every row, from the first on.
    static std::vector<std::string> Rows(TZDBAO& ao) {
        // First rewinds the operator, so Rows can read the same one again; hidden columns are
        // skipped and NULL prints as the word NULL.
        std::vector<std::string> rows;
        const std::vector<int32_t> shown = ao.VisibleColumns();
        for (ao.First(); !ao.Eof(); ao.Next()) {
            std::string row;
            for (size_t i = 0; i < shown.size(); ++i) {
                const TZDBVariant value = ao.GetColumnValue(shown[i]);
                row += (i ? "|" : "") + (value.IsNull() ? std::string("NULL") : value.AsString());
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The output names of the shown columns.
    static std::vector<std::string> Names(TZDBAO& ao) {
        std::vector<std::string> names;
        for (int32_t column : ao.VisibleColumns())
            names.push_back(ao.ColumnDisplayName(column));
        return names;
    }

    // Whether a temporary table of the name exists.
    static bool TemporaryTableExists(const std::string& name) {
        // The probe is never opened; Exists looks the name up among temporary tables.
        TZDBTable probe;
        probe.SetTemporary(true);
        probe.SetTableName(name);
        return probe.Exists();
    }

    // Declaration order matters: engine is built first and destroyed last, and database is
    // destroyed before folder.
    TZDBEngine engine;
    TTestTempDir folder;
    TZDBDatabase database{nullptr};
    TZDBAOContext context;
};

// Runs f and gives the native code of the engine error it raised (0: none).
template <typename F> int32_t ErrorCode(F f, std::string* message = nullptr) {
    try {
        f();
    } catch (const EZDBException& e) {
        if (message) *message = e.Message();
        return e.NativeError();
    }
    return 0;
}
