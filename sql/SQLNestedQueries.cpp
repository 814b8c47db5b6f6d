/*
 * Supplies the expression layer with nested SELECTs and LASTAUTOINC values through
 * TZDBNestedQueries. A nested query is parsed once where it stands, which moves the lexer past it.
 * Each Run executes a TZDBSQLUnion built from those tokens and wraps it in a result that walks the
 * tree's root row by row. The first run is tried without the enclosing query's operator and
 * cursor. The query is marked correlated and run with that context from then on only when this
 * attempt fails with an error that may come from outer columns and an outer context exists.
 */
#include "sql/SQLNestedQueries.h"

#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/FieldDef.h"
#include "sql/Lexer.h"
#include "sql/SQLCommand.h"
#include "sql/SQLQueryContext.h"
#include "sql/SQLUnion.h"
#include "sql/operators/AO.h"

namespace {

// The rows of one run: the result of the nested query's tree, read row by row.
class TZDBSQLNestedResult : public IZDBNestedQueryResult {
public:
    // query_ is declared before root_, so the tree it owns already exists when root_ binds to its
    // root. The query has been executed by then, so Root is not null.
    explicit TZDBSQLNestedResult(std::unique_ptr<TZDBSQLUnion> query)
        : query_(std::move(query)), root_(*query_->Root()), columns_(root_.VisibleColumns()),
          values_(columns_.size()) {}

    int32_t FieldCount() const override { return static_cast<int32_t>(columns_.size()); }
    bool NextRow() override {
        // The first call positions on the first row and later calls advance, so the rows are read
        // in one forward pass.
        if (started_) {
            root_.Next();
        } else {
            root_.First();
            started_ = true;
        }
        if (root_.Eof()) return false;
        // Values are copied for the current row, so Column stays valid until the next NextRow.
        for (size_t i = 0; i < columns_.size(); ++i)
            values_[i] = root_.GetColumnValue(columns_[i]);
        return true;
    }
    const TZDBVariant& Column(int32_t index) const override {
        // at() throws on an index outside 0..FieldCount()-1.
        return values_.at(static_cast<size_t>(index));
    }

private:
    std::unique_ptr<TZDBSQLUnion> query_;
    TZDBAO& root_;
    std::vector<int32_t> columns_;
    std::vector<TZDBVariant> values_;
    bool started_ = false;
};

// Errors of a nested query that names columns of the enclosing one while it is run alone.
bool MayBeOuterReference(const EZDBException& e) {
    switch (e.NativeError()) {
    case 30115: // field not found
    case 30197:
    case 30144: // search condition not applicable
    case 20244:
    case 20270:
        return true;
    default:
        return false;
    }
}

// A nested SELECT: parsed once to find its end; its tree is built anew for each run (a tree is
// opened once), from the SELECT's tokens. Whether it reads the enclosing query's columns shows
// on its first run: alone, it cannot bind them.
class TZDBSQLNestedQuery : public IZDBNestedQuery {
public:
    TZDBSQLNestedQuery(TZDBNestedQueries& owner, TZDBLexer& lexer)
        : owner_(owner), lexer_(lexer), position_(lexer.GetPosition()),
          parsed_(TZDBSQLCommand::Create<TZDBSQLUnion>(lexer, owner.Query(), &owner)) {}

    bool Correlated() const override { return correlated_; }

    std::unique_ptr<IZDBNestedQueryResult> Run() override {
        if (!known_) {
            try {
                std::unique_ptr<IZDBNestedQueryResult> result = RunOnce(nullptr, nullptr);
                known_ = true;
                return result;
            } catch (const EZDBException& e) {
                // Any other error, or one with no outer context to retry in, propagates and leaves
                // known_ false, so the next Run tries alone again.
                if (!MayBeOuterReference(e) || (!owner_.OuterOperator() && !owner_.OuterCursor()))
                    throw;
            }
            // The failed attempt already consumed parsed_, so this run and every later one
            // re-parses.
            correlated_ = known_ = true;
        }
        return RunOnce(owner_.OuterOperator(), owner_.OuterCursor());
    }

private:
    std::unique_ptr<IZDBNestedQueryResult> RunOnce(TZDBAO* outerOperator, TZDBCursor* outerCursor) {
        // The command parsed in the constructor serves the first run only. A tree is opened once,
        // so later runs need a fresh command.
        std::unique_ptr<TZDBSQLUnion> query = std::move(parsed_);
        if (!query) {
            const int32_t resume = lexer_.GetPosition();
            lexer_.SetPosition(position_);
            try {
                query = TZDBSQLCommand::Create<TZDBSQLUnion>(lexer_, owner_.Query(), &owner_);
            } catch (...) {
                // The lexer is put back where the enclosing parser left it, whether the re-parse
                // succeeds or throws.
                lexer_.SetPosition(resume);
                throw;
            }
            lexer_.SetPosition(resume);
        }
        bool readOnly = true;
        // Nested results are always materialized and requested live.
        query->Execute(true, outerOperator, outerCursor, readOnly, true);
        return std::make_unique<TZDBSQLNestedResult>(std::move(query));
    }

    TZDBNestedQueries& owner_;
    TZDBLexer& lexer_;
    int32_t position_;
    std::unique_ptr<TZDBSQLUnion> parsed_;
    bool known_ = false;
    bool correlated_ = false;
};

// LASTAUTOINC's table, opened read-only in the query's session and database when the
// expression is built.
class TZDBSQLLastAutoInc : public IZDBLastAutoInc {
public:
    TZDBSQLLastAutoInc(IZDBSQLQueryContext* query, const std::string& table, bool inMemory,
                       const std::string& field)
        : table_(std::make_unique<TZDBTable>()) {
        if (query) {
            table_->SetSessionName(query->SessionName());
            table_->SetDatabaseName(query->DatabaseName());
        }
        if (inMemory) table_->SetInMemory(true);
        table_->SetTableName(table);
        table_->SetReadOnly(true);
        table_->Open();
        const TZDBFieldDef* def = table_->Cursor()->FieldDefs().FindField(field);
        if (!def) throw EZDBException(30337, "Field '%s' not found", {field});
        // The name is taken from the field definition, so later lookups use its spelling rather
        // than the caller's.
        field_ = def->Name;
        type_ = def->AdvancedFieldType;
        baseType_ = def->BaseFieldType;
    }

    uint8_t DataType() const override { return type_; }
    TZDBVariant Value() override {
        // The sequence's last value arrives as a large integer and is converted to the field's
        // base type.
        TZDBVariant value = TZDBVariant::FromLargeint(table_->GetLastSequenceValue(field_));
        value.ConvertTo(baseType_);
        return value;
    }

private:
    std::unique_ptr<TZDBTable> table_;
    std::string field_;
    uint8_t type_ = 0;
    uint8_t baseType_ = 0;
};

} // namespace

TZDBNestedQueries::TZDBNestedQueries(IZDBSQLQueryContext* query, IZDBExprQuery* outer)
    : query_(query), outer_(outer) {}

std::unique_ptr<IZDBNestedQuery> TZDBNestedQueries::ParseNested(TZDBLexer& lexer) {
    return std::make_unique<TZDBSQLNestedQuery>(*this, lexer);
}

bool TZDBNestedQueries::InMemoryTables() const {
    return query_ && query_->InMemory();
}

std::unique_ptr<IZDBLastAutoInc> TZDBNestedQueries::OpenLastAutoInc(const std::string& table,
                                                                    bool inMemory,
                                                                    const std::string& field) {
    // The table is opened in memory when the caller asks for it or when the query itself runs in
    // memory.
    return std::make_unique<TZDBSQLLastAutoInc>(query_, table, inMemory || InMemoryTables(), field);
}
