// Runs every tests/sql/scripts/*.test file as one test. A script is a sequence of blocks
// separated by blank lines; "#" starts a comment line. Blocks:
//
//   table t (a INTEGER, b STRING(10))    a table made through the table component,
//   1|x                                  then its rows ("NULL" for a null value)
//
//   statement ok                         the SQL runs without an error
//   statement error 30184 <text>         the SQL fails with that native code (and, when a text
//                                        follows, a message containing it)
//   query rows                           the SQL's result rows in order, columns joined by
//   SELECT a, b FROM t ORDER BY a        "|", NULL as "NULL"
//   ----
//   1|x
//
//   query header                         the same, the column names first
//
// Each script gets an engine and a database file of its own (in a temporary folder).
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "platform/db/Field.h"
#include "sql/SQLProcessor.h"
#include "sql/SqlTestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TBlock {
    int Line = 0;
    std::vector<std::string> Lines;
};

std::vector<TBlock> ReadBlocks(const fs::path& path) {
    std::ifstream in(path);
    std::vector<TBlock> blocks;
    TBlock block;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (line.find_first_not_of(" \t") == std::string::npos) {
            if (!block.Lines.empty()) blocks.push_back(std::move(block));
            block = TBlock{};
            continue;
        }
        if (block.Lines.empty()) block.Line = number;
        block.Lines.push_back(line);
    }
    if (!block.Lines.empty()) blocks.push_back(std::move(block));
    return blocks;
}

std::string Join(const std::vector<std::string>& lines, size_t from, size_t to,
                 const char* separator) {
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += (i > from ? separator : "") + lines[i];
    return text;
}

class SqlScript : public ::testing::TestWithParam<std::string> {
protected:
    // "table name (column TYPE[(size)], ...)" and its rows.
    void MakeTable(const TBlock& block) {
        try {
            database_.MakeTable(
                block.Lines[0].substr(6),
                std::vector<std::string>(block.Lines.begin() + 1, block.Lines.end()));
        } catch (const std::invalid_argument& e) {
            FAIL() << GetParam() << ":" << block.Line << ": " << e.what();
        }
    }

    // Runs the SQL; the rows of its result (its column names first with header), or the error.
    std::vector<std::string> Run(const std::string& sql, bool header = false) {
        TZDBLocalSQLProcessor processor(&database_);
        processor.SetSQLText(sql);
        processor.Execute();
        std::vector<std::string> rows;
        TZDBTable* result = processor.ResultTable();
        if (!result) return rows;
        if (header) {
            std::string names;
            for (int i = 0; i < result->FieldCount(); ++i)
                names += (i ? "|" : "") + result->Fields(i)->FieldName();
            rows.push_back(names);
        }
        for (result->First(); !result->Eof(); result->Next()) {
            std::string row;
            for (int i = 0; i < result->FieldCount(); ++i) {
                TField* field = result->Fields(i);
                row += (i ? "|" : "") + (field->IsNull() ? std::string("NULL") : field->AsString());
            }
            rows.push_back(row);
        }
        return rows;
    }

    void RunBlock(const TBlock& block) {
        const std::string& head = block.Lines[0];
        const std::string where = GetParam() + ":" + std::to_string(block.Line);
        if (head.rfind("table ", 0) == 0) return MakeTable(block);
        if (head == "statement ok") {
            try {
                Run(Join(block.Lines, 1, block.Lines.size(), "\n"));
            } catch (const EZDBException& e) {
                ADD_FAILURE() << where << ": " << e.what();
            }
            return;
        }
        if (head.rfind("statement error ", 0) == 0) {
            std::istringstream words(head.substr(16));
            int32_t code = 0;
            words >> code;
            std::string text;
            std::getline(words, text);
            text = TSqlTestDatabase::Trim(text);
            try {
                Run(Join(block.Lines, 1, block.Lines.size(), "\n"));
                ADD_FAILURE() << where << ": no error, expected " << code;
            } catch (const EZDBException& e) {
                EXPECT_EQ(e.NativeError(), code) << where << ": " << e.what();
                EXPECT_NE(std::string(e.what()).find(text), std::string::npos)
                    << where << ": " << e.what() << "\nexpected to contain: " << text;
            }
            return;
        }
        if (head == "query rows" || head == "query header") {
            const auto separator = std::find(block.Lines.begin(), block.Lines.end(), "----");
            ASSERT_NE(separator, block.Lines.end()) << where << ": no ----";
            const size_t split = static_cast<size_t>(separator - block.Lines.begin());
            const std::vector<std::string> expected(separator + 1, block.Lines.end());
            try {
                EXPECT_EQ(Run(Join(block.Lines, 1, split, "\n"), head == "query header"), expected)
                    << where;
            } catch (const EZDBException& e) {
                ADD_FAILURE() << where << ": " << e.what();
            }
            return;
        }
        ADD_FAILURE() << where << ": unknown block '" << head << "'";
    }

    TSqlTestDatabase database_;
};

std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(ORLIVO_SQL_SCRIPTS))
        if (entry.path().extension() == ".test") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_P(SqlScript, Runs) {
    const std::vector<TBlock> blocks =
        ReadBlocks(fs::path(ORLIVO_SQL_SCRIPTS) / (GetParam() + ".test"));
    ASSERT_FALSE(blocks.empty());
    for (const TBlock& block : blocks) {
        RunBlock(block);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, SqlScript, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });
