#pragma once
// TZdbSqlSession: one database file opened for `zdb sql`: a connection of its own, and a SQL
// processor that runs texts on it and hands back their results as plain values (the rows are
// read out of the result table at once, so nothing of the engine outlives a call).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One value of a result, in the kinds the shell prints and the JSON interface writes.
struct TZdbSqlValue {
    enum class TKind { Null, Integer, Float, Text, Logical, Bytes };
    TKind Kind = TKind::Null;
    int64_t Integer = 0;
    double Float = 0;
    bool Logical = false;
    // Text (dates and times as ISO 8601), or the bytes of a binary value.
    std::string Text;
};

struct TZdbSqlResult {
    // False when the text's last statement gives no rows.
    bool HasRows = false;
    std::vector<std::string> Columns;
    // The engine's SQL type names (INTEGER, STRING, BLOB, ...).
    std::vector<std::string> Types;
    std::vector<std::vector<TZdbSqlValue>> Rows;
    int64_t RowsAffected = 0;
};

// A parameter value given with a statement.
using TZdbSqlParams = std::map<std::string, TZdbSqlValue>;

class TZdbSqlSession {
public:
    // Opens the file (multi-user when zdb's --multi-user is given, else exclusively).
    TZdbSqlSession(const std::string& fileName, std::string_view password);
    ~TZdbSqlSession();
    TZdbSqlSession(const TZdbSqlSession&) = delete;
    TZdbSqlSession& operator=(const TZdbSqlSession&) = delete;

    // Runs every statement of the text; engine errors pass as EZDBException.
    TZdbSqlResult Run(const std::string& sql, const TZdbSqlParams& params = {});
    std::vector<std::string> TableNames();
    // The table's columns with their types, then its indexes, as SQL text.
    std::string Schema(const std::string& table);

private:
    class TImpl;
    std::unique_ptr<TImpl> impl_;
};
