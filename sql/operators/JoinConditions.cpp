/*
 * Inspects one part of a join's ON condition against the two inputs. FindJoinEquality accepts an
 * '=' of two field references, in either order, where each reference resolves to exactly one
 * column of one input and to none of the other. ReadsOnly asks whether the part can be evaluated
 * over a single input's columns.
 */
#include "sql/operators/JoinConditions.h"

#include "sql/ExprNodeField.h"
#include "sql/operators/AO.h"

namespace {

// The column a field reference names in the input, -1 when none or several.
int32_t ColumnIn(const TZDBExprNode& node, const TZDBAO& input) {
    const auto* field = dynamic_cast<const TZDBExprNodeField*>(&node);
    if (!field) return -1;
    const std::vector<int32_t> found = input.FindColumns(field->FieldName(), field->TableName());
    // Returns -1 also when the name fits two columns of the input, so an ambiguous reference never
    // forms a pair.
    return found.size() == 1 ? found.front() : -1;
}

// The input's columns, as a scope that answers only whether a name is there.
class TInputScope : public IZDBExprOperatorScope {
public:
    explicit TInputScope(const TZDBAO& input) : input_(input) {}
    bool FindColumn(const std::string& tableName, const std::string& name,
                    TZDBExprColumnSource& source) const override {
        return input_.FindColumn(tableName, name, source);
    }

private:
    const TZDBAO& input_;
};

} // namespace

bool FindJoinEquality(const TZDBExpression& part, const TZDBAO& left, const TZDBAO& right,
                      TZDBJoinPair& pair) {
    const TZDBExprNode* root = part.Root();
    if (!root || root->Operator != eoEqual || root->ChildCount() != 2) return false;
    const TZDBExprNode& a = root->Child(0);
    const TZDBExprNode& b = root->Child(1);
    // For example, t.x = u.y, with x found only on the left and y only on the right, gives {x's
    // column, y's column}. u.y = t.x is caught below with the same pair.
    if (ColumnIn(a, left) >= 0 && ColumnIn(a, right) < 0 && ColumnIn(b, right) >= 0 &&
        ColumnIn(b, left) < 0) {
        pair = {ColumnIn(a, left), ColumnIn(b, right)};
        return true;
    }
    if (ColumnIn(b, left) >= 0 && ColumnIn(b, right) < 0 && ColumnIn(a, right) >= 0 &&
        ColumnIn(a, left) < 0) {
        pair = {ColumnIn(b, left), ColumnIn(a, right)};
        return true;
    }
    return false;
}

bool ReadsOnly(const TZDBExpression& part, const TZDBAO& input) {
    // The scope only forwards name lookups to the input, so a field that resolves nowhere in it
    // makes the part fail.
    return part.CanEvaluateOn(TInputScope(input));
}
