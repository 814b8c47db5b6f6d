#pragma once
// TZDBExpression: one expression tree and how it is built: from a statement's tokens (a
// condition, a value, a subquery), from a dataset's filter text, or from the key fields and
// values of a locate. It owns the tree and the row its field references read.
#include "sql/ExprNode.h"

#include <memory>
#include <string>
#include <vector>

class TZDBLexer;
class IZDBExprQuery;

class TZDBExpression {
public:
    TZDBExpression();
    ~TZDBExpression();

    // String comparisons and LIKE built by this expression ignore letter case (filters).
    bool CaseInsensitive = false;
    // In a filter, a string constant ending in "*" compares as a prefix.
    bool PartialCompare = false;
    // The null mode of the comparisons the key builders make and of quantified comparisons.
    bool StrictNullCompare = true;
    // LASTAUTOINC looks for in-memory tables.
    bool InMemoryTables = false;

    // A condition at the lexer's current token; the lexer is left after it. No token:
    // "Unexpected end of SQL command found at line %d, column %d" (30118); nothing parsable:
    // "Boolean expression expected, but '%s' found at line %d, column %d" (30066). Nested ANDs
    // under a top-level AND are merged into it.
    void ParseCondition(IZDBExprQuery* query, TZDBLexer& lexer);
    // One value expression; no token: 30136. Leaves no root when nothing matched.
    void ParseValueExpression(IZDBExprQuery* query, TZDBLexer& lexer);
    // A parenthesised SELECT (no token: 30497).
    void ParseSubqueryExpression(IZDBExprQuery* query, TZDBLexer& lexer);
    // A filter text over the scope's fields: "Blank SQL command" (30119) without a statement.
    void ParseFilter(const IZDBExprFieldScope& scope, const std::string& text, bool caseInsensitive,
                     bool partialCompare);
    // True when the text is one statement holding one value expression and nothing more.
    static bool IsValidValueExpression(const std::string& text);
    // field = value for each of the ";"-separated names, joined by AND: "Count of FieldNames
    // (%d) not equal counts of KeyValues (%d)" (30112). Comparisons are not strict.
    void BuildKeyCondition(const IZDBExprFieldScope& scope, const std::string& fieldNames,
                           const std::vector<TZDBVariant>& keyValues, bool caseInsensitive,
                           bool partialCompare);
    // One comparison, the field on the left.
    void BuildFieldComparison(const IZDBExprFieldScope& scope, const std::string& fieldName,
                              const TZDBVariant& value, uint8_t op);

    TZDBExprNode* Root() const { return root_.get(); }
    void SetRoot(std::unique_ptr<TZDBExprNode> root);
    // Field references read this record from now on.
    void SetRecordBuffer(const uint8_t* record) { row_.Record = record; }
    // Field references read MEMO values of those records through this cursor's BLOB streams.
    void SetCursor(TZDBCursor* cursor) { row_.Cursor = cursor; }
    void BindToCursor(const IZDBExprFieldScope& scope);
    // Field references read columns of relational operators; the tree is prepared again.
    void BindToOperators(const IZDBExprOperatorScope& scope);
    bool CanEvaluateOn(const IZDBExprOperatorScope& scope) const;
    // The operands of the top-level AND (or the root alone) as expressions of their own, with
    // this one's options; this expression is left empty.
    std::vector<std::unique_ptr<TZDBExpression>> SplitAnd();
    void Prepare();

    // "Value is Null" (30110) without a root.
    TZDBVariant& GetValue();
    // NULL reads as false.
    bool GetBooleanValue();
    // The boolean value for a record known to satisfy the answered nodes (the root or operands
    // of its top-level AND): only the others are evaluated.
    bool GetBooleanValueWithout(const std::vector<const void*>& answered);
    uint8_t GetDataType();
    int32_t GetDataSize();
    bool HasAggregates() const;
    void ResetAggregates();
    void Accumulate();
    // The other's root becomes one more operand of this one's top-level AND (and reads this
    // expression's row).
    void MergeAnd(TZDBExpression& other);
    // "Node is not field" (30198) when the root is not a field reference.
    std::string GetFieldName() const;

    // The scan conditions that the indexes of the table can serve for this condition (see
    // ExprIndexConditions.h); records must still be tested on the expression.
    void DeriveIndexConditions(const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                               int32_t session, std::vector<TZDBScanSearchCondition>& out);

private:
    std::unique_ptr<TZDBExprNode> root_;
    TZDBExprRow row_;
    const IZDBExprFieldScope* scope_ = nullptr;
};
