/*
 * Evaluates conditions in three-valued logic: Evaluate and its helpers return 1, 0 or -1 for true,
 * false and unknown, and GetValue turns that into LOGICAL or NULL. Every NOT form uses one
 * negating lambda that leaves unknown as it is. IN against a subquery keeps the last probe value
 * and its answer on the subquery node, so repeated probes skip the scan. LIKE recompiles its
 * pattern on every evaluation, using the escape character that Prepare extracts from Escape.
 */
#include "sql/ExprNodeBoolean.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/text/CodePage.h"
#include "sql/ExprCompare.h"
#include "sql/ExprNodeSubquery.h"
#include "sql/ExprText.h"

#include <cstring>

// A LOGICAL value of at least two bytes is read as a 16-bit integer from its raw data, and any
// nonzero value counts as true. Every other type goes through AsLogical.
int TZDBExprNodeBoolean::Truth(const TZDBVariant& value) {
    if (value.IsNull()) return -1;
    if (value.DataType() == bftLogical && value.Size() >= 2) {
        int16_t stored;
        std::memcpy(&stored, value.Data(), sizeof stored);
        return stored != 0 ? 1 : 0;
    }
    return value.AsLogical() ? 1 : 0;
}

void TZDBExprNodeBoolean::Prepare() {
    TZDBExprNode::Prepare();
    // Only the first UTF-16 unit of Escape is kept. Zero marks "none", and EvaluateLike separately
    // passes whether an escape was given.
    const std::u16string escape = Utf8ToWide(Escape);
    escapeChar_ = escape.empty() ? 0 : escape[0];
}

TZDBVariant& TZDBExprNodeBoolean::GetValue() {
    const int truth = Evaluate();
    if (truth < 0)
        value_.Clear(bftLogical);
    else
        SetLogical(truth != 0);
    return value_;
}

uint8_t TZDBExprNodeBoolean::GetDataType() {
    return aftLogical;
}

int TZDBExprNodeBoolean::Evaluate() {
    // Maps 1 to 0 and 0 to 1, and leaves -1 unchanged, so NOT of unknown stays unknown.
    auto negated = [](int truth) { return truth < 0 ? truth : 1 - truth; };
    switch (Operator) {
    case eoNot:
        return negated(Truth(Child(0).GetValue()));
    case eoAnd:
        return EvaluateAnd(true);
    case eoOr:
        return EvaluateAnd(false);
    case eoIn:
        return EvaluateIn();
    case eoNotIn:
        return negated(EvaluateIn());
    case eoExists:
        // EXISTS is never unknown. The cast relies on child 0 being a subquery node.
        return static_cast<TZDBExprNodeSubquery&>(Child(0)).HasRows() ? 1 : 0;
    case eoBetween:
        return EvaluateBetween();
    case eoNotBetween:
        return negated(EvaluateBetween());
    case eoLike:
        return EvaluateLike();
    case eoNotLike:
        return negated(EvaluateLike());
    case eoIsNull:
        return Child(0).GetValue().IsNull() ? 1 : 0;
    case eoIsNotNull:
        return Child(0).GetValue().IsNull() ? 0 : 1;
    default:
        throw EZDBException(30285, "Unknown operator: '%s'", {ExprOperatorName(Operator)});
    }
}

int TZDBExprNodeBoolean::EvaluateAnd(bool isAnd) {
    // AND stops at the first false, OR at the first true; an unknown operand makes the result
    // unknown unless a later one decides it.
    const int decisive = isAnd ? 0 : 1;
    // The result starts at the neutral value and only turns unknown on a NULL operand. AND of
    // (true, NULL, true) gives -1, while AND of (NULL, false) gives 0, because the false operand
    // decides it.
    int result = isAnd ? 1 : 0;
    for (auto& child : Children) {
        const int truth = Truth(child->GetValue());
        if (truth == decisive) return decisive;
        if (truth < 0) result = -1;
    }
    return result;
}

int TZDBExprNodeBoolean::EvaluateIn() {
    const TZDBVariant& value = Child(0).GetValue();
    if (value.IsNull()) return -1;
    // The subquery path is taken only when exactly two children exist and the second is a
    // subquery; otherwise children 1 onward are list items.
    if (auto* subquery = dynamic_cast<TZDBExprNodeSubquery*>(&Child(1));
        subquery && ChildCount() == 2) {
        // The stored answer is reused only when one exists (LastAnswer >= 0) and the stored probe
        // is non-NULL and equal. That check passes false as the case flag where the scan passes
        // true.
        if (subquery->LastAnswer >= 0 && !subquery->LastProbe.IsNull() &&
            CompareExprValues(value, subquery->LastProbe, false, -1, true) == zcrEqual)
            return subquery->LastAnswer;
        const bool found = subquery->AnyRow([&](const TZDBVariant& row) {
            return CompareExprValues(value, row, true, -1, true) == zcrEqual;
        });
        // The probe and its answer are stored after every scan, for the next evaluation with an
        // equal value.
        subquery->LastProbe.Assign(value);
        subquery->LastAnswer = found ? 1 : 0;
        return subquery->LastAnswer;
    }
    // Each list item is compared with the same flags as the subquery scan. Any result other than
    // zcrEqual moves on, so a list with no match gives 0, never -1.
    for (int32_t i = 1; i < ChildCount(); ++i)
        if (CompareExprValues(value, Child(i).GetValue(), true, -1, true) == zcrEqual) return 1;
    return 0;
}

// Both bounds are inclusive. The high bound is read only when the value is not below the low one:
// 5 BETWEEN 7 AND NULL is 0, but 8 BETWEEN 7 AND NULL is -1.
int TZDBExprNodeBoolean::EvaluateBetween() {
    const TZDBVariant& value = Child(0).GetValue();
    if (value.IsNull()) return -1;
    const TZDBVariant& low = Child(1).GetValue();
    if (low.IsNull()) return -1;
    if (CompareExprValues(value, low, true, -1, false) == zcrLess) return 0;
    const TZDBVariant& high = Child(2).GetValue();
    if (high.IsNull()) return -1;
    return CompareExprValues(value, high, true, -1, false) == zcrGreater ? 0 : 1;
}

namespace {

// Single-byte text types, which can be matched without conversion to UTF-16.
bool IsAnsiLike(uint8_t type) {
    return type == bftChar || type == bftString || type == bftMemo;
}

} // namespace

int TZDBExprNodeBoolean::EvaluateLike() {
    const TZDBVariant& pattern = Child(1).GetValue();
    const TZDBVariant& value = Child(0).GetValue();
    // Only a NULL pattern gives unknown here. A value whose type is bftUnknown is checked as a
    // STRING.
    if (pattern.IsNull()) return -1;
    const uint8_t valueType =
        value.DataType() == bftUnknown ? uint8_t{bftString} : value.DataType();
    if (!IsBaseTextLikeType(valueType) || !IsBaseTextLikeType(pattern.DataType()))
        throw EZDBException(30120, "Not string argument in function '%s'", {"LIKE"});
    const char16_t escape = escapeChar_;
    // When both sides are single-byte text, matching works on their bytes directly. Otherwise both
    // are converted into the UTF-16 member buffers, which are reused across calls.
    if (IsAnsiLike(valueType) && IsAnsiLike(pattern.DataType())) {
        pattern_.Compile(AnsiTextView(pattern), escape, !Escape.empty(), CaseInsensitive);
        return pattern_.Matches(AnsiTextView(value)) ? 1 : 0;
    }
    WideTextOf(pattern, widePattern_);
    pattern_.Compile(widePattern_, escape, !Escape.empty(), CaseInsensitive);
    WideTextOf(value, wideText_);
    return pattern_.Matches(wideText_) ? 1 : 0;
}
