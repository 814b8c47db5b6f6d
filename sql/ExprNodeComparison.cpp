/*
 * Compares two operands, or an operand with each subquery row, giving LOGICAL. GetValue gets a raw
 * ordering from CompareExprValues, and Satisfies maps it through the null mode to the operator.
 * Prepare may replace a constant operand with its value converted to the type of the field it
 * faces, so rows do not convert it on each comparison. Quantified comparisons skip that step.
 * MirroredComparison gives the operator for swapped operands.
 */
#include "sql/ExprNodeComparison.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/values/ValueConversion.h"
#include "sql/ExprCompare.h"
#include "sql/ExprNodeConst.h"
#include "sql/ExprNodeField.h"
#include "sql/ExprNodeSubquery.h"

TZDBExprNodeComparison::TZDBExprNodeComparison(uint8_t op, std::unique_ptr<TZDBExprNode> left,
                                               std::unique_ptr<TZDBExprNode> right,
                                               bool strictNullCompare, uint8_t quantifier)
    : TZDBExprNode(op), StrictNullCompare(strictNullCompare), Quantifier(quantifier) {
    AddChild(std::move(left));
    AddChild(std::move(right));
}

// Equality and inequality read the same both ways and fall to the default.
uint8_t MirroredComparison(uint8_t op) {
    switch (op) {
    case eoGreater:
        return eoLess;
    case eoLess:
        return eoGreater;
    case eoGreaterOrEqual:
        return eoLessOrEqual;
    case eoLessOrEqual:
        return eoGreaterOrEqual;
    default:
        return op;
    }
}

namespace {

// Converts a constant once for the field it is compared with.
void FitConstantToField(TZDBExprNode& fieldSide, TZDBExprNode& constSide) {
    auto* field = dynamic_cast<TZDBExprNodeField*>(&fieldSide);
    auto* constant = dynamic_cast<TZDBExprNodeConst*>(&constSide);
    // This acts only on a bound field against a non-NULL constant. Prepare calls it in both
    // argument orders, so the field may be on either side.
    if (!field || !constant || !field->IsBound() || constant->Value().IsNull()) return;
    const uint8_t fieldType = field->BaseType();
    const uint8_t constType = constant->Value().DataType();
    if (constType == fieldType || IsBaseBlobType(fieldType)) return;
    // A wide-text constant against a single-byte text field is always tried as STRING. Other pairs
    // are tried only when their common type is the field's own type.
    const bool narrowText = IsBaseWideTextType(constType) && IsBaseTextType(fieldType) &&
                            !IsBaseWideTextType(fieldType);
    if (!narrowText && CommonType(fieldType, constType, true) != fieldType) return;
    // Numbers compare by value whatever their kinds: only texts and dates gain.
    if (IsBaseNumericType(fieldType) && IsBaseNumericType(constType)) return;
    try {
        // The converted value must compare equal to the original, case-sensitively and with no
        // length limit; otherwise the constant is left as it was.
        TZDBVariant converted =
            constant->Value().ConvertedTo(narrowText ? uint8_t{bftString} : fieldType);
        // A conversion that loses something would change the answer.
        if (CompareExprValues(converted, constant->Value(), false, -1, false) != zcrEqual) return;
        constant->SetValue(std::move(converted));
    } catch (const EZDBException&) {
        // Left as it is: evaluation reports what does not compare.
    }
}

} // namespace

void TZDBExprNodeComparison::Prepare() {
    TZDBExprNode::Prepare();
    if (Quantifier != zqNone) return;
    FitConstantToField(Child(0), Child(1));
    FitConstantToField(Child(1), Child(0));
}

// In strict mode a NULL on either side makes every operator false, "<>" included. Otherwise the
// NULL side counts as the lower one: NULL < 5 is true, NULL >= 5 is false, and NULL = NULL is
// true.
bool TZDBExprNodeComparison::Satisfies(int result) const {
    switch (result) {
    case zcrLeftNull:
    case zcrRightNull:
    case zcrBothNull:
        if (StrictNullCompare) return false;
        result = result == zcrLeftNull ? zcrLess : result == zcrRightNull ? zcrGreater : zcrEqual;
        break;
    default:
        break;
    }
    switch (Operator) {
    case eoEqual:
        return result == zcrEqual;
    case eoNotEqual:
        return result != zcrEqual;
    case eoGreater:
        return result == zcrGreater;
    case eoLess:
        return result == zcrLess;
    case eoGreaterOrEqual:
        return result != zcrLess;
    case eoLessOrEqual:
        return result != zcrGreater;
    default:
        throw EZDBException(30285, "Unknown operator: '%s'", {ExprOperatorName(Operator)});
    }
}

TZDBVariant& TZDBExprNodeComparison::GetValue() {
    const bool equality = Operator == eoEqual || Operator == eoNotEqual;
    const TZDBVariant& left = Child(0).GetValue();
    // Child 1 is taken to be a subquery node. For ALL, the scan looks for a failing row: in 5 >
    // ALL (3, 7) the row 7 fails, so the result is false. With no rows, ALL is true and ANY is
    // false.
    if (Quantifier != zqNone) {
        auto& subquery = static_cast<TZDBExprNodeSubquery&>(Child(1));
        // ALL holds when no row satisfies the negated comparison, so it holds over no rows at
        // all; ANY needs a row that satisfies it.
        const bool found = subquery.AnyRow([&](const TZDBVariant& row) {
            const bool holds = Satisfies(CompareExprValues(left, row, CaseInsensitive, -1, false));
            return Quantifier == zqAll ? !holds : holds;
        });
        SetLogical(Quantifier == zqAll ? !found : found);
        return value_;
    }
    const TZDBVariant& right = Child(1).GetValue();
    // The right operand's text length is passed as the character limit only when PartialCompare is
    // set; otherwise -1 is passed, as elsewhere in these nodes.
    const int32_t maxChars = PartialCompare ? TextLength(right) : -1;
    SetLogical(Satisfies(CompareExprValues(left, right, CaseInsensitive, maxChars, equality)));
    return value_;
}

uint8_t TZDBExprNodeComparison::GetDataType() {
    return aftLogical;
}
