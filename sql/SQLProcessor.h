#pragma once
// TZDBSQLProcessor: runs the SQL text of one query. The text is tokenized once, with the
// parameters, when it is executed; then each statement in turn is dispatched by its first tokens
// to a command, which parses it, and is executed at once, its row count added to the total. An
// error stops the text; the statements before it keep their effects. The last statement's
// command lives until the next execution (or the processor's end): when it is a query, its
// result table holds the rows the caller reads.
//
// TZDBLocalSQLProcessor is the processor for databases of this process's own engine: it makes
// the command objects.
#include "engine/values/ZDBSQLParams.h"

#include <cstdint>
#include <memory>
#include <string>

class IZDBSQLQueryContext;
class TZDBCursor;
class TZDBLexer;
class TZDBSQLCommand;
class TZDBTable;

// The statement classes, chosen by a statement's first tokens.
enum class TZDBStatementKind : uint8_t {
    Query,
    Insert,
    Update,
    Delete,
    CreateTable,
    CreateIndex,
    DropTable,
    DropIndex,
    AlterTable,
    RenameTable,
    TruncateTable,
    StartTransaction,
    Commit,
    Rollback,
};

class TZDBSQLProcessor {
public:
    explicit TZDBSQLProcessor(IZDBSQLQueryContext* query);
    virtual ~TZDBSQLProcessor();
    TZDBSQLProcessor(const TZDBSQLProcessor&) = delete;
    TZDBSQLProcessor& operator=(const TZDBSQLProcessor&) = delete;

    void SetSQLText(std::string text) { sqlText_ = std::move(text); }
    const std::string& SQLText() const { return sqlText_; }
    TZDBSQLParams& Params() { return params_; }

    // Runs every statement; the result cursor of the last one, or null when it gives no rows.
    TZDBCursor* Execute();
    void ExecuteNoResult() { Execute(); }

    // The rows the statements affected, summed.
    int64_t RowsAffected() const { return rowsAffected_; }
    // Whether the last query's result may not be edited.
    bool ResultIsReadOnly() const { return readOnly_; }
    // The table component of the last statement's result (null when it gives no rows).
    TZDBTable* ResultTable() const;
    TZDBSQLCommand* Command() const { return command_.get(); }

    // The statement class for the first tokens of the lexer's current statement (the lexer is
    // left on the first token); raises the dispatch messages.
    static TZDBStatementKind Dispatch(TZDBLexer& lexer);

protected:
    // Creates (and so parses) the command for a statement of the given kind.
    virtual std::unique_ptr<TZDBSQLCommand> NewCommand(TZDBStatementKind kind,
                                                       TZDBLexer& lexer) = 0;
    IZDBSQLQueryContext* Query() const { return query_; }

private:
    IZDBSQLQueryContext* query_;
    std::string sqlText_;
    TZDBSQLParams params_;
    std::unique_ptr<TZDBLexer> lexer_;
    std::unique_ptr<TZDBSQLCommand> command_;
    int64_t rowsAffected_ = 0;
    bool readOnly_ = true;
};

class TZDBLocalSQLProcessor : public TZDBSQLProcessor {
public:
    using TZDBSQLProcessor::TZDBSQLProcessor;

    // Parses one statement at the lexer's current statement without running it (queries
    // also check that nothing follows them).
    static std::unique_ptr<TZDBSQLCommand> ParseStatement(TZDBLexer& lexer,
                                                          IZDBSQLQueryContext* query);

protected:
    std::unique_ptr<TZDBSQLCommand> NewCommand(TZDBStatementKind kind, TZDBLexer& lexer) override;

private:
    static std::unique_ptr<TZDBSQLCommand> CreateCommand(TZDBStatementKind kind, TZDBLexer& lexer,
                                                         IZDBSQLQueryContext* query);
};
