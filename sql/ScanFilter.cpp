/*
 * Implements TZDBScanFilter by delegating to a TZDBExpression bound to a cursor's fields. It also
 * supplies the two hooks RegisterExpressionLayer installs: a compiler that builds such filters
 * from filter text or from key field names and values, and a factory that turns a text field
 * default into an evaluated expression when it is one. The filter owns its scope, and the scope is
 * handed to the expression during parsing. Each evaluation first points the expression at the
 * record, so one filter serves many records in turn.
 */
#include "sql/ScanFilter.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/cursor/ExpressionCompiler.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/ScanSearchCondition.h"
#include "sql/ExprNodeField.h"
#include "sql/Lexer.h"

TZDBScanFilter::TZDBScanFilter(std::unique_ptr<IZDBExprFieldScope> scope)
    : scope_(std::move(scope)) {}

bool TZDBScanFilter::Evaluate(const uint8_t* record) {
    // The expression reads fields straight from this buffer, so the buffer must be set before
    // every test.
    expression_.SetRecordBuffer(record);
    return expression_.GetBooleanValue();
}

bool TZDBScanFilter::EvaluateRest(const uint8_t* record, const std::vector<const void*>& answered) {
    expression_.SetRecordBuffer(record);
    // The parts listed in answered are left out of the test; the rest of the condition is still
    // checked against the record.
    return expression_.GetBooleanValueWithout(answered);
}

bool TZDBScanFilter::DeriveIndexConditions(const TZDBIndexDefs& indexes, int32_t session,
                                           std::vector<TZDBScanSearchCondition>& conditions) {
    // first marks where this call's entries begin, so only the conditions derived here are tagged
    // with this filter and earlier ones keep their owner.
    const size_t first = conditions.size();
    expression_.DeriveIndexConditions(scope_->Fields(), indexes, session, conditions);
    for (size_t i = first; i < conditions.size(); ++i)
        conditions[i].Expression = this;
    // Returns false whatever was derived.
    return false;
}

namespace {

class TCompiler : public IZDBExpressionCompiler {
public:
    std::unique_ptr<IZDBScanExpression> CompileFilter(TZDBCursor& cursor, const std::string& text,
                                                      bool caseInsensitive,
                                                      bool partialCompare) override {
        auto filter =
            std::make_unique<TZDBScanFilter>(std::make_unique<TZDBCursorFieldScope>(cursor));
        // The cursor is set before parsing, and the parse reads field names through the filter's
        // own scope built over the same cursor.
        filter->Expression().SetCursor(&cursor);
        filter->Expression().ParseFilter(filter->Scope(), text, caseInsensitive, partialCompare);
        return filter;
    }

    std::unique_ptr<IZDBScanExpression> BuildKeyCondition(TZDBCursor& cursor,
                                                          const std::string& fieldNames,
                                                          const std::vector<TZDBVariant>& keyValues,
                                                          bool caseInsensitive,
                                                          bool partialCompare) override {
        auto filter =
            std::make_unique<TZDBScanFilter>(std::make_unique<TZDBCursorFieldScope>(cursor));
        filter->Expression().SetCursor(&cursor);
        // Builds the comparison of the named key fields with keyValues, under the same case and
        // partial-compare options as a text filter.
        filter->Expression().BuildKeyCondition(filter->Scope(), fieldNames, keyValues,
                                               caseInsensitive, partialCompare);
        return filter;
    }
};

// A field's default that is an expression (NOW, 1+1), evaluated for each new record.
class TDefaultExpression : public TZDBDefaultExpression {
public:
    explicit TDefaultExpression(const std::string& text) {
        // Parses with no query context, then prepares the expression once, so each Evaluate only
        // computes the value for a new record.
        TZDBLexer lexer(text, nullptr);
        lexer.NextCommand();
        expression_.ParseValueExpression(nullptr, lexer);
        expression_.Prepare();
    }
    TZDBVariant Evaluate() override { return expression_.GetValue(); }
    // Whether the root or one of its operands reads a field.
    bool ReadsFields() const {
        // A null root counts as reading fields, so a default that built no tree is rejected. Only
        // the root and its direct operands are inspected here.
        const TZDBExprNode* root = expression_.Root();
        if (!root || dynamic_cast<const TZDBExprNodeField*>(root)) return true;
        for (const auto& child : root->Children)
            if (dynamic_cast<const TZDBExprNodeField*>(child.get())) return true;
        return false;
    }

private:
    TZDBExpression expression_;
};

// A text default becomes an expression when the whole text parses, reads no field at its top,
// evaluates to a value, and that value's text differs from the default's (so "abc" and "12"
// stay constants).
std::shared_ptr<TZDBDefaultExpression> MakeDefaultExpression(const TZDBVariant& defaultValue) {
    // Null values and non-text defaults stay constants.
    if (!defaultValue.IsText() || defaultValue.IsNull()) return nullptr;
    const std::string text = defaultValue.AsString();
    // This cheap syntactic check avoids building an expression for texts that cannot parse.
    if (!TZDBExpression::IsValidValueExpression(text)) return nullptr;
    try {
        auto made = std::make_shared<TDefaultExpression>(text);
        if (made->ReadsFields()) return nullptr;
        const TZDBVariant value = made->Evaluate();
        // For example, "12" evaluates to 12, whose text equals the default, so it stays a
        // constant. "1+1" evaluates to 2, whose text "2" differs, so it becomes an expression.
        if (value.IsNull() || value.AsString() == text) return nullptr;
        return made;
    } catch (const EZDBException&) {
        return nullptr; // a field deeper down: nothing to read for a new record
    }
}

} // namespace

void RegisterExpressionLayer() {
    // Installs the filter and key compiler for cursors, then the default-expression factory for
    // field definitions.
    SetExpressionCompiler(std::make_shared<TCompiler>());
    TZDBFieldDef::SetDefaultExpressionFactory(MakeDefaultExpression);
}
