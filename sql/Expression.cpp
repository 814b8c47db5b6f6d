/*
 * Holds the root of one expression tree and the options that steer parsing, and is the entry point
 * callers use. A tree comes from the parser (condition, value expression or subquery), from a
 * filter text, or is built directly for key lookups and field comparisons. Before evaluation the
 * tree must be bound, either to a field scope with BindToCursor or to operator outputs with
 * BindToOperators, and then prepared. Top-level ANDs are kept flat, so they can be split into
 * separate expressions or evaluated while skipping operands already answered.
 */
#include "sql/Expression.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDefs.h"
#include "sql/ExprNodeBoolean.h"
#include "sql/ExprNodeComparison.h"
#include "sql/ExprNodeConst.h"
#include "sql/ExprNodeField.h"
#include "sql/ExpressionParser.h"
#include "sql/Lexer.h"

#include <algorithm>

TZDBExpression::TZDBExpression() = default;
TZDBExpression::~TZDBExpression() = default;

namespace {

TZDBParserOptions OptionsOf(const TZDBExpression& e) {
    // Brace initialisation, so these four must follow the member order of TZDBParserOptions.
    return {e.CaseInsensitive, e.PartialCompare, e.StrictNullCompare, e.InMemoryTables};
}

// Operands of nested ANDs directly under a top-level AND join the top level, repeatedly.
void FlattenAnd(TZDBExprNode& root) {
    // Only a boolean AND node is flattened; a node of another type is left alone.
    if (root.Operator != eoAnd || !dynamic_cast<TZDBExprNodeBoolean*>(&root)) return;
    for (size_t i = 0; i < root.Children.size();) {
        TZDBExprNode& child = *root.Children[i];
        if (child.Operator == eoAnd && dynamic_cast<TZDBExprNodeBoolean*>(&child)) {
            // E.g. a AND (b AND (c AND d)): the child is replaced in place by b and (c AND d), i
            // stays on b, and the loop later splices (c AND d) into c and d, giving a, b, c, d.
            std::vector<std::unique_ptr<TZDBExprNode>> operands = std::move(child.Children);
            root.Children.erase(root.Children.begin() + static_cast<std::ptrdiff_t>(i));
            root.Children.insert(root.Children.begin() + static_cast<std::ptrdiff_t>(i),
                                 std::make_move_iterator(operands.begin()),
                                 std::make_move_iterator(operands.end()));
            continue; // the first moved operand may be an AND itself
        }
        ++i;
    }
}

} // namespace

void TZDBExpression::SetRoot(std::unique_ptr<TZDBExprNode> root) {
    root_ = std::move(root);
}

// The root is reset first, so a parse that fails leaves no earlier tree behind. A scope set
// earlier binds the new tree at once.
void TZDBExpression::ParseCondition(IZDBExprQuery* query, TZDBLexer& lexer) {
    root_.reset();
    TZDBExpressionParser parser(lexer, query, OptionsOf(*this));
    if (parser.Token().TokenType == tktNone)
        parser.Fail(30118, "Unexpected end of SQL command found at line %d, column %d");
    std::unique_ptr<TZDBExprNode> root = parser.Condition();
    // A parse that gives no node is reported as 30066, quoting the token found.
    if (!root)
        parser.Fail(30066, "Boolean expression expected, but '%s' found at line %d, column %d",
                    parser.FoundText());
    FlattenAnd(*root);
    root_ = std::move(root);
    if (scope_) BindToCursor(*scope_);
}

void TZDBExpression::ParseValueExpression(IZDBExprQuery* query, TZDBLexer& lexer) {
    root_.reset();
    TZDBExpressionParser parser(lexer, query, OptionsOf(*this));
    if (parser.Token().TokenType == tktNone)
        parser.Fail(30136, "Unexpected end of SQL command found at line %d, column %d");
    root_ = parser.ValueExpression();
    // A null root is left unbound.
    if (root_ && scope_) BindToCursor(*scope_);
}

void TZDBExpression::ParseSubqueryExpression(IZDBExprQuery* query, TZDBLexer& lexer) {
    root_.reset();
    TZDBExpressionParser parser(lexer, query, OptionsOf(*this));
    if (parser.Token().TokenType == tktNone)
        parser.Fail(30497, "Unexpected end of SQL command found at line %d, column %d");
    // Unlike the other parses, the tree is not bound to scope_ here.
    root_ = parser.Subquery(true, false);
}

// scope_ is set before parsing so that ParseCondition binds the tree. Any token left after the
// condition raises 30064, and the tree is prepared only on success.
void TZDBExpression::ParseFilter(const IZDBExprFieldScope& scope, const std::string& text,
                                 bool caseInsensitive, bool partialCompare) {
    TZDBLexer lexer(text, nullptr);
    if (!lexer.NextCommand()) throw EZDBException("Blank SQL command", 30119);
    CaseInsensitive = caseInsensitive;
    PartialCompare = partialCompare;
    scope_ = &scope;
    ParseCondition(nullptr, lexer);
    TToken rest;
    if (lexer.GetCurrentToken(rest))
        throw EZDBException(30064, "Unexpected token '%s' found at line %d, column %d",
                            {rest.Text, rest.LineNum, rest.ColumnNum});
    Prepare();
}

// Parses into a temporary expression with no scope, so field names are not checked. Any exception
// counts as invalid, as do a command count other than one, an empty result and tokens left after
// the expression.
bool TZDBExpression::IsValidValueExpression(const std::string& text) {
    try {
        TZDBLexer lexer(text, nullptr);
        if (lexer.CommandCount() != 1 || !lexer.NextCommand()) return false;
        TZDBExpression expression;
        expression.ParseValueExpression(nullptr, lexer);
        TToken rest;
        return expression.Root() && !lexer.GetCurrentToken(rest);
    } catch (const Exception&) {
        return false;
    }
}

namespace {

std::unique_ptr<TZDBExprNode> KeyComparison(const IZDBExprFieldScope& scope,
                                            const std::string& name, TZDBVariant value, uint8_t op,
                                            bool caseInsensitive, bool partial) {
    // A date-time field compared with a number gets the number as FLOAT. An unknown name leaves
    // the value as it is; binding later reports the field.
    const int32_t fieldNo = scope.FindField("", name);
    if (fieldNo >= 0) {
        const uint8_t type = scope.Fields().GetFieldDef(fieldNo).BaseFieldType;
        if (IsBaseDateTimeType(type) && (value.IsNumeric()) && !value.IsNull())
            value.ConvertTo(bftFloat);
    }
    const bool text = value.IsText();
    auto node = std::make_unique<TZDBExprNodeComparison>(
        op, std::make_unique<TZDBExprNodeField>("", name),
        std::make_unique<TZDBExprNodeConst>(std::move(value)), false);
    node->CaseInsensitive = caseInsensitive;
    // Partial matching applies only when the key value is text.
    node->PartialCompare = partial && text;
    return node;
}

} // namespace

void TZDBExpression::BuildKeyCondition(const IZDBExprFieldScope& scope,
                                       const std::string& fieldNames,
                                       const std::vector<TZDBVariant>& keyValues,
                                       bool caseInsensitive, bool partialCompare) {
    std::vector<std::string> names;
    size_t start = 0;
    // Splits on ';', trims spaces and drops empty names; '<=' lets the name after the last ';' be
    // taken. E.g. 'a; b;;c' gives a, b, c, while an empty string or ';' alone gives none.
    while (start <= fieldNames.size()) {
        const size_t end = std::min(fieldNames.find(';', start), fieldNames.size());
        std::string name = fieldNames.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) names.push_back(std::move(name));
        start = end + 1;
    }
    // Names and values pair by position, so 'id;name' needs exactly two key values.
    if (names.size() != keyValues.size())
        throw EZDBException(30112, "Count of FieldNames (%d) not equal counts of KeyValues (%d)",
                            {names.size(), keyValues.size()});
    CaseInsensitive = caseInsensitive;
    PartialCompare = partialCompare;
    std::unique_ptr<TZDBExprNode> root;
    // One key gives a bare comparison. More keys give a boolean AND of equalities, which SplitAnd
    // and GetBooleanValueWithout can take apart.
    if (names.size() == 1) {
        root =
            KeyComparison(scope, names[0], keyValues[0], eoEqual, caseInsensitive, partialCompare);
    } else {
        root = std::make_unique<TZDBExprNodeBoolean>(eoAnd);
        for (size_t i = 0; i < names.size(); ++i)
            root->AddChild(KeyComparison(scope, names[i], keyValues[i], eoEqual, caseInsensitive,
                                         partialCompare));
    }
    root_ = std::move(root);
    BindToCursor(scope);
    Prepare();
}

void TZDBExpression::BuildFieldComparison(const IZDBExprFieldScope& scope,
                                          const std::string& fieldName, const TZDBVariant& value,
                                          uint8_t op) {
    // Uses this object's CaseInsensitive setting and never partial matching.
    root_ = KeyComparison(scope, fieldName, value, op, CaseInsensitive, false);
    BindToCursor(scope);
    Prepare();
}

void TZDBExpression::BindToCursor(const IZDBExprFieldScope& scope) {
    // The scope is remembered, so later parses and merges bind to it. Field nodes keep the address
    // of row_, this object's own row.
    scope_ = &scope;
    if (root_) root_->BindToCursor(scope, row_);
}

void TZDBExpression::BindToOperators(const IZDBExprOperatorScope& scope) {
    if (!root_) return;
    // Binding to operators prepares the tree at once, unlike BindToCursor.
    root_->BindToOperators(scope);
    root_->Prepare();
}

bool TZDBExpression::CanEvaluateOn(const IZDBExprOperatorScope& scope) const {
    return root_ && root_->CanEvaluateOn(scope);
}

// Moves the tree out: each operand of a top-level boolean AND, or otherwise the whole root,
// becomes an expression of its own with the options copied. This expression is left empty, and the
// parts are not bound.
std::vector<std::unique_ptr<TZDBExpression>> TZDBExpression::SplitAnd() {
    std::vector<std::unique_ptr<TZDBExprNode>> operands;
    if (root_ && root_->Operator == eoAnd && dynamic_cast<TZDBExprNodeBoolean*>(root_.get()))
        operands = std::move(root_->Children);
    else if (root_)
        operands.push_back(std::move(root_));
    root_.reset();
    std::vector<std::unique_ptr<TZDBExpression>> parts;
    for (auto& operand : operands) {
        auto part = std::make_unique<TZDBExpression>();
        part->CaseInsensitive = CaseInsensitive;
        part->PartialCompare = PartialCompare;
        part->StrictNullCompare = StrictNullCompare;
        part->InMemoryTables = InMemoryTables;
        part->SetRoot(std::move(operand));
        parts.push_back(std::move(part));
    }
    return parts;
}

void TZDBExpression::Prepare() {
    if (root_) root_->Prepare();
}

TZDBVariant& TZDBExpression::GetValue() {
    // An expression with no tree raises 30110.
    if (!root_) throw EZDBException("Value is Null", 30110);
    return root_->GetValue();
}

bool TZDBExpression::GetBooleanValue() {
    // Truth gives 1 for true; any other answer counts as false.
    return TZDBExprNodeBoolean::Truth(GetValue()) == 1;
}

// answered holds addresses of nodes whose truth is already known, such as conditions met
// elsewhere, and those nodes are skipped. An answered root lets the record pass. A root that is
// not a boolean AND is evaluated whole.
bool TZDBExpression::GetBooleanValueWithout(const std::vector<const void*>& answered) {
    auto isAnswered = [&answered](const TZDBExprNode* node) {
        return std::find(answered.begin(), answered.end(), node) != answered.end();
    };
    if (!root_) throw EZDBException("Value is Null", 30110);
    if (isAnswered(root_.get())) return true;
    if (root_->Operator != eoAnd || !dynamic_cast<TZDBExprNodeBoolean*>(root_.get()))
        return GetBooleanValue();
    // The record passes only when every other operand is true.
    for (auto& child : root_->Children)
        if (!isAnswered(child.get()) && TZDBExprNodeBoolean::Truth(child->GetValue()) != 1)
            return false;
    return true;
}

uint8_t TZDBExpression::GetDataType() {
    if (!root_) throw EZDBException("Cannot determine expression type", 30283);
    return root_->GetDataType();
}

int32_t TZDBExpression::GetDataSize() {
    // An empty expression reports size 0 instead of raising, unlike GetDataType.
    return root_ ? root_->GetDataSize() : 0;
}

bool TZDBExpression::HasAggregates() const {
    return root_ && root_->HasAggregates();
}

void TZDBExpression::ResetAggregates() {
    if (root_) root_->ResetAggregates();
}

void TZDBExpression::Accumulate() {
    if (root_) root_->Accumulate();
}

// Adds other's tree as one more AND operand. Merging b into a gives a AND b, and then c gives a
// AND b AND c rather than nesting, while an AND root of other stays one operand. other is left
// empty.
void TZDBExpression::MergeAnd(TZDBExpression& other) {
    if (!other.root_) return;
    if (!root_) {
        root_ = std::move(other.root_);
    } else {
        if (root_->Operator != eoAnd || !dynamic_cast<TZDBExprNodeBoolean*>(root_.get())) {
            auto node = std::make_unique<TZDBExprNodeBoolean>(eoAnd);
            node->AddChild(std::move(root_));
            root_ = std::move(node);
        }
        root_->AddChild(std::move(other.root_));
    }
    // The taken nodes read the other's row until they are bound to this one's.
    if (const IZDBExprFieldScope* scope = scope_ ? scope_ : other.scope_) BindToCursor(*scope);
}

// Only a root that is a bare field reference qualifies; anything else raises 30198.
std::string TZDBExpression::GetFieldName() const {
    auto* field = dynamic_cast<TZDBExprNodeField*>(root_.get());
    if (!field) throw EZDBException("Node is not field", 30198);
    return field->FieldName();
}
