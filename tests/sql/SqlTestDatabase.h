#pragma once
// A database file of a test's own for SQL statements: an engine, a temporary folder with a new
// file, and an open connection "sqltest" in the default session. It is also the query context
// the processor runs on, and makes tables through the table component from a line such as
// "t (a INTEGER, b STRING(10))" and rows such as "1|x" ("NULL" for a null value).
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/tables/DataTypes.h"
#include "platform/component/Component.h"
#include "platform/db/Field.h"
#include "platform/os/TestTempDir.h"
#include "sql/SQLQueryContext.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class TSqlTestDatabase : public IZDBSQLQueryContext {
public:
    static constexpr const char* Name = "sqltest";

    TSqlTestDatabase() {
        TZDBDatabase creator(nullptr);
        creator.SetDatabaseName("creator");
        creator.SetDatabaseFileName(folder_.File("sqltest.zdb"));
        creator.CreateDatabase();
        database_ = new TZDBDatabase(&owner_);
        database_->SetDatabaseName(Name);
        database_->SetDatabaseFileName(folder_.File("sqltest.zdb"));
        database_->SetKeepConnection(true);
        database_->Open();
    }

    std::string SessionName() const override { return {}; }
    std::string DatabaseName() const override { return Name; }
    bool RequestLive() const override { return Live; }
    bool Live = false;

    const TTestTempDir& Folder() const { return folder_; }

    static std::string Trim(const std::string& text) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) return {};
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }
    static std::vector<std::string> Split(const std::string& text, char separator) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(text);
        while (std::getline(in, part, separator))
            parts.push_back(part);
        if (!text.empty() && text.back() == separator) parts.emplace_back();
        return parts;
    }

    // "name (column TYPE[(size)], ...)" and its rows; std::invalid_argument for a line that
    // says something else.
    void MakeTable(const std::string& definition, const std::vector<std::string>& rows) {
        const size_t open = definition.find('('), close = definition.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            throw std::invalid_argument("table name (columns) expected: " + definition);
        auto* table = new TZDBTable(&owner_);
        table->SetDatabaseName(Name);
        table->SetTableName(Trim(definition.substr(0, open)));
        std::vector<std::string> names;
        for (const std::string& column :
             Split(definition.substr(open + 1, close - open - 1), ',')) {
            std::istringstream words(Trim(column));
            std::string name, type;
            words >> name >> type;
            int32_t size = 0;
            if (const size_t paren = type.find('('); paren != std::string::npos) {
                size = std::stoi(type.substr(paren + 1));
                type = type.substr(0, paren);
            }
            TZDBAdvFieldDef& field = table->AdvFieldDefs().Add(name);
            field.EngineType = AdvancedTypeByName(type);
            if (field.EngineType == 0) throw std::invalid_argument("unknown type " + type);
            field.Size = size;
            names.push_back(name);
        }
        table->CreateTable();
        table->Open();
        for (const std::string& row : rows) {
            const std::vector<std::string> values = Split(row, '|');
            if (values.size() != names.size())
                throw std::invalid_argument("a value for every column expected: " + row);
            table->Append();
            for (size_t i = 0; i < names.size(); ++i)
                if (values[i] == "NULL")
                    table->FieldByName(names[i])->Clear();
                else
                    table->FieldByName(names[i])->SetAsString(values[i]);
            table->Post();
        }
        table->Close();
    }

private:
    TZDBEngine engine_;
    TTestTempDir folder_;
    TComponent owner_;
    TZDBDatabase* database_ = nullptr;
};
