#pragma once
// TZDBQuery: a dataset over the result of SQL text. The text runs through the engine's SQL
// processor; a statement that gives rows opens like a table (the processor's result cursor
// becomes the dataset's), any other statement is executed by ExecSQL and reports its rows
// affected. Parameters in the text (":" and a name) are collected into Params when the text is
// set and passed to the processor by name, so a value never becomes part of the SQL text.
//
// States: unprepared (no processor) -> prepared (a processor, no cursor) -> open (the
// processor's result cursor is the dataset's) -> closed and unprepared again. The result cursor
// is freed by the dataset's close, before the processor whose result tables it reads.
#include "client/DataSet.h"
#include "platform/db/Params.h"
#include "sql/SQLQueryContext.h"

#include <cstdint>
#include <memory>
#include <string>

class TDataSource;
class TZDBLocalSQLProcessor;

class TZDBQuery : public TZDBDataSet {
public:
    explicit TZDBQuery(TComponent* owner = nullptr);
    ~TZDBQuery() override;

    const std::string& SQL() const { return sql_; }
    // A text different from the current one closes and unprepares the query first; with
    // ParamCheck the parameters are parsed anew, keeping the values of those of the same name.
    void SetSQL(const std::string& text);
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool check) { paramCheck_ = check; }
    TParams& Params() { return params_; }
    TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
    bool RequestLive() const { return requestLive_; }
    void SetRequestLive(bool live) { requestLive_ = live; }
    // Fills the parameters that were not given a value from the master's fields of the same
    // name.
    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* source) { dataSource_ = source; }

    // "Cannot perform this operation on an open dataset" (30141) while open; "No SQL
    // statement available" (30142) for a text shorter than 2 characters.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return processor_ != nullptr; }
    // Runs a statement that gives no rows; the query must be closed.
    void ExecSQL();
    // While prepared, the processor's count; otherwise the count of the last execution (-1
    // before any).
    int64_t RowsAffected() const;
    // A read-only result runs its statement again (rows others added appear); a live one is
    // refreshed as a table is.
    void Refresh();

    bool IsQuery() const override { return true; }

protected:
    std::unique_ptr<TZDBCursor> CreateHandle() override;
    void CloseCursor() override;

private:
    // What the processor asks of its query.
    class TContext : public IZDBSQLQueryContext {
    public:
        explicit TContext(const TZDBQuery& query) : query_(query) {}
        std::string SessionName() const override { return query_.SessionName(); }
        std::string DatabaseName() const override { return query_.DatabaseName(); }
        bool RequestLive() const override { return query_.RequestLive(); }
        bool InMemory() const override { return query_.InMemory(); }
        std::string ComponentName() const override { return query_.Name(); }

    private:
        const TZDBQuery& query_;
    };

    // Runs the text; for an open, the result cursor is handed in.
    void Execute(bool forCursor);
    void PassParams();

    TContext context_{*this};
    std::string sql_;
    bool paramCheck_ = true;
    bool requestLive_ = false;
    TParams params_;
    TDataSource* dataSource_ = nullptr;
    std::unique_ptr<TZDBLocalSQLProcessor> processor_;
    std::unique_ptr<TZDBCursor> handedIn_;
    int64_t rowsAffected_ = -1;
    bool noResultSet_ = false;
};
