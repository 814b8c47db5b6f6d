/*
 * Gives the default behaviour of expression nodes and the helpers for their values and types. Most
 * virtual slots just forward to every child in order, so a node type overrides only what it adds.
 * The Set helpers write a result into the node's own buffer and point value_ at it.
 */
#include "sql/ExprNode.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"

#include <cstring>

std::string ExprOperatorName(uint8_t op) {
    // Indexed by operator code, so "=" is 1 and COUNT(*) is 39. The null entries (codes 10 to 14,
    // 19 and 20) fall through to the checks below and end as "unknown".
    static const char* const names[] = {
        "unknown",  "=",         "<>",          ">",     "<",     ">=",    "<=",    "NOT",
        "AND",      "OR",        nullptr,       nullptr, nullptr, nullptr, nullptr, "LIKE",
        "NOT LIKE", "IS NULL",   "IS NOT NULL", nullptr, nullptr, "+",     "-",     "*",
        "/",        "||",        "UPPER",       "LOWER", "TRIM",  "LTRIM", "RTRIM", "LENGTH",
        "POS",      "SUBSTRING", "SUM",         "AVG",   "MIN",   "MAX",   "COUNT", "COUNT(*)",
    };
    static const char* const functions[] = {
        "ABS", "ACOS",  "ASIN", "ATAN",  "CEIL", "COS", "EXP", "FLOOR",
        "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN", "SQR", "SQRT",
    };
    if (op < std::size(names) && names[op]) return names[op];
    if (op == eoToString) return "TOSTRING";
    // functions is indexed from eoAbs, so eoPower (59) gives functions[9], "POWER".
    if (op >= eoAbs && op <= eoSqrt) return functions[op - eoAbs];
    return "unknown";
}

void TZDBExprNode::Prepare() {
    for (auto& child : Children)
        child->Prepare();
}

bool TZDBExprNode::HasAggregates() const {
    for (const auto& child : Children)
        if (child->HasAggregates()) return true;
    return false;
}

void TZDBExprNode::ResetAggregates() {
    for (auto& child : Children)
        child->ResetAggregates();
}

void TZDBExprNode::Accumulate() {
    for (auto& child : Children)
        child->Accumulate();
}

void TZDBExprNode::BindToOperators(const IZDBExprOperatorScope& scope) {
    for (auto& child : Children)
        child->BindToOperators(scope);
}

bool TZDBExprNode::CanEvaluateOn(const IZDBExprOperatorScope& scope) const {
    // The aggregate codes eoSum through eoCountAll are refused wherever the scope takes no
    // aggregates.
    if (Operator >= eoSum && Operator <= eoCountAll && !scope.TakesAggregates()) return false;
    for (const auto& child : Children)
        if (!child->CanEvaluateOn(scope)) return false;
    return true;
}

void TZDBExprNode::BindToCursor(const IZDBExprFieldScope& scope, const TZDBExprRow& row) {
    for (auto& child : Children)
        child->BindToCursor(scope, row);
}

uint8_t TZDBExprNode::GetDataType() {
    // 0 means no type yet. Each child's type is promoted into it, and a promotion that gives 0
    // restarts from the next child. A node with no children, or whose last promotion gives 0,
    // raises 30283.
    uint8_t type = 0;
    for (auto& child : Children) {
        const uint8_t childType = child->GetDataType();
        type = type == 0 ? childType : PromoteSqlTypes(type, childType);
    }
    if (type == 0) throw EZDBException("Cannot determine expression type", 30283);
    return type;
}

int32_t TZDBExprNode::GetDataSize() {
    // Only "+" and "||" add up their children's sizes; for example, sizes 10 and 5 give 15.
    if (Operator != eoAdd && Operator != eoConcat) return 0;
    int32_t size = 0;
    for (auto& child : Children)
        size += child->GetDataSize();
    return size;
}

bool TZDBExprNode::UsesOnlyFields(const std::vector<std::string>& names) const {
    for (const auto& child : Children)
        if (!child->UsesOnlyFields(names)) return false;
    return true;
}

void TZDBExprNode::SetScalar(uint8_t type, const void* bytes, int32_t size) {
    // size must fit the 16 bytes of scalar_. value_ then refers to scalar_, so the next Set call
    // overwrites it.
    std::memcpy(scalar_, bytes, static_cast<size_t>(size));
    value_.SetData(scalar_, size, false, type);
}

void TZDBExprNode::SetLogical(bool value) {
    // A true logical is stored as a 16-bit -1 and false as 0.
    const int16_t stored = value ? -1 : 0;
    SetScalar(bftLogical, &stored, sizeof stored);
}

void TZDBExprNode::SetInteger(int32_t value) {
    SetScalar(bftInteger, &value, sizeof value);
}

void TZDBExprNode::SetAnsiText(std::string_view text, uint8_t type) {
    if (text.empty()) {
        value_.Clear(type);
        return;
    }
    // A string keeps a terminator after its characters.
    if (text.data() != text_.data() || text.size() != text_.size()) text_.assign(text);
    value_.SetData(text_.data(), static_cast<int32_t>(text_.size() + 1), false, type);
}

void TZDBExprNode::SetWideText(std::u16string_view text, uint8_t type) {
    if (text.empty()) {
        value_.Clear(type);
        return;
    }
    if (text.data() != wideText_.data() || text.size() != wideText_.size()) wideText_.assign(text);
    // The size is in bytes and includes the terminating UTF-16 unit, so "ab" gives (2+1)*2 = 6.
    value_.SetData(wideText_.data(), static_cast<int32_t>((text.size() + 1) * 2), false, type);
}

uint8_t SqlTypeOfValue(const TZDBVariant& value) {
    return BaseToAdvancedType(value.DataType());
}

uint8_t PromoteSqlTypes(uint8_t left, uint8_t right) {
    if (left == right) return left;
    // When the common base type is one side's own base, that side's SQL type is kept. Only
    // otherwise is the base converted back into a SQL type.
    const uint8_t base = CommonType(AdvancedToBaseType(left), AdvancedToBaseType(right), false);
    if (base == 0) return 0;
    if (base == AdvancedToBaseType(left)) return left;
    if (base == AdvancedToBaseType(right)) return right;
    return BaseToAdvancedType(base);
}
