#include "sql/SQLNestedQueries.h"

#include "engine/base/ZDBException.h"
#include "sql/SQLCommand.h"
#include "sql/SQLQueryContext.h"
#include "sql/SQLUnion.h"

namespace {

// A nested SELECT as parsed; it runs through the statement's operators.
class TZDBSQLNestedQuery : public IZDBNestedQuery {
public:
    explicit TZDBSQLNestedQuery(std::unique_ptr<TZDBSQLUnion> query) : query_(std::move(query)) {}
    bool Correlated() const override { return false; }
    std::unique_ptr<IZDBNestedQueryResult> Run() override {
        throw EZDBException("Nested queries cannot run yet", 20248);
    }

private:
    std::unique_ptr<TZDBSQLUnion> query_;
};

} // namespace

TZDBNestedQueries::TZDBNestedQueries(IZDBSQLQueryContext* query, IZDBExprQuery* outer)
    : query_(query), outer_(outer) {}

std::unique_ptr<IZDBNestedQuery> TZDBNestedQueries::ParseNested(TZDBLexer& lexer) {
    return std::make_unique<TZDBSQLNestedQuery>(
        TZDBSQLCommand::Create<TZDBSQLUnion>(lexer, query_, this));
}

bool TZDBNestedQueries::InMemoryTables() const {
    return query_ && query_->InMemory();
}

std::unique_ptr<IZDBLastAutoInc> TZDBNestedQueries::OpenLastAutoInc(const std::string& table,
                                                                    bool /*inMemory*/,
                                                                    const std::string& /*field*/) {
    throw EZDBException(20248, "LASTAUTOINC(%s) cannot run yet", {table});
}
