#pragma once
// IZDBExpressionCompiler: how a cursor turns a filter text, or the key fields and values of a
// locate, into a condition its scans test. The SQL layer, which owns the expression parser,
// registers the compiler at start-up; the cursor never includes it. Without one, filters and
// locates raise "%s needs the expression layer, which is not available yet" (30900).
#include "engine/tables/ScanExpression.h"
#include "engine/values/ZDBVariant.h"

#include <memory>
#include <string>
#include <vector>

class TZDBCursor;

class IZDBExpressionCompiler {
public:
    virtual ~IZDBExpressionCompiler() = default;
    // The condition of a filter text over the cursor's fields, read in its table's records
    // (MEMO values through the cursor's BLOB streams).
    virtual std::unique_ptr<IZDBScanExpression> CompileFilter(TZDBCursor& cursor,
                                                              const std::string& text,
                                                              bool caseInsensitive,
                                                              bool partialCompare) = 0;
    // Each of the ";"-separated fields equals its value (NULL equals NULL).
    virtual std::unique_ptr<IZDBScanExpression>
    BuildKeyCondition(TZDBCursor& cursor, const std::string& fieldNames,
                      const std::vector<TZDBVariant>& keyValues, bool caseInsensitive,
                      bool partialCompare) = 0;
};

void SetExpressionCompiler(std::shared_ptr<IZDBExpressionCompiler> compiler);
// The registered compiler; raises 30900 naming `what` when there is none.
IZDBExpressionCompiler& ExpressionCompiler(const char* what);
