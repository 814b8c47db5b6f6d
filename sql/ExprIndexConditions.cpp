// The index conditions a filter's comparisons give a scan. Candidates are the operands of a
// top-level AND (or the whole condition). The conditions name the nodes a range they bound
// answers exactly, which the records of that range are then not tested on. For the first column of
// each index a candidate qualifies when it compares that field (or UPPER of it against an all
// upper-case constant, or LOWER against an all lower-case one, for a case-insensitive column) with
// a constant by "=",
// ">", "<", ">=" or "<=", or tests it for IS [NOT] NULL; an "=" or IS NULL on the leading
// columns of a compound index extends to the next ones. Text compares as the column does (with
// or without case; a column without case also serves "=" with case); a prefix comparison gives a
// partial key. A constant that the field cannot
// hold exactly gives no condition (the expression alone judges it).
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "engine/tables/ScanSearchCondition.h"
#include "platform/text/CaseMap.h"
#include "sql/ExprCompare.h"
#include "sql/ExprNodeBoolean.h"
#include "sql/ExprNodeComparison.h"
#include "sql/ExprNodeConst.h"
#include "sql/ExprNodeField.h"
#include "sql/ExprNodeStringFunction.h"
#include "sql/Expression.h"

namespace {

// One candidate read as "field op constant".
struct TCandidate {
    const TZDBExprNode* Node = nullptr;
    const TZDBExprNodeField* Field = nullptr;
    const TZDBVariant* Constant = nullptr; // null for IS [NOT] NULL
    uint8_t Operator = eoNone;
    bool CaseInsensitive = false;
    bool Partial = false;
    // Compared through UPPER or LOWER, whose mapping the column's collation need not share.
    bool ThroughFunction = false;
};

bool AllOneCase(const TZDBVariant& value, bool upper) {
    const std::string text = value.AsString();
    return text == (upper ? AnsiUpperCase(text) : AnsiLowerCase(text));
}

bool ReadCandidate(TZDBExprNode& node, TCandidate& out) {
    if (auto* test = dynamic_cast<TZDBExprNodeBoolean*>(&node)) {
        if (test->Operator != eoIsNull && test->Operator != eoIsNotNull) return false;
        out.Field = dynamic_cast<TZDBExprNodeField*>(&test->Child(0));
        out.Operator = test->Operator;
        return out.Field && out.Field->IsBound();
    }
    auto* comparison = dynamic_cast<TZDBExprNodeComparison*>(&node);
    if (!comparison || comparison->Quantifier != zqNone || comparison->Operator == eoNotEqual)
        return false;
    TZDBExprNode* side = &comparison->Child(0);
    auto* constant = dynamic_cast<TZDBExprNodeConst*>(&comparison->Child(1));
    uint8_t op = comparison->Operator;
    if (!constant) {
        side = &comparison->Child(1);
        constant = dynamic_cast<TZDBExprNodeConst*>(&comparison->Child(0));
        op = MirroredComparison(op);
    }
    if (!constant || constant->Value().IsNull()) return false;
    out.CaseInsensitive = comparison->CaseInsensitive;
    if (auto* function = dynamic_cast<TZDBExprNodeStringFunction*>(side);
        function && (function->Operator == eoUpper || function->Operator == eoLower)) {
        if (!constant->Value().IsText() ||
            !AllOneCase(constant->Value(), function->Operator == eoUpper))
            return false;
        side = &function->Child(0);
        out.CaseInsensitive = true;
        out.ThroughFunction = true;
    }
    out.Field = dynamic_cast<TZDBExprNodeField*>(side);
    out.Constant = &constant->Value();
    out.Operator = op;
    out.Partial = comparison->PartialCompare;
    return out.Field && out.Field->IsBound();
}

TZDBSearchOperator SearchOperator(uint8_t op, bool descending) {
    switch (op) {
    case eoEqual:
    case eoIsNull:
        return soEqual;
    case eoGreater:
        return descending ? soLess : soGreater;
    case eoLess:
        return descending ? soGreater : soLess;
    case eoGreaterOrEqual:
        return descending ? soLessOrEqual : soGreaterOrEqual;
    case eoLessOrEqual:
        return descending ? soGreaterOrEqual : soLessOrEqual;
    case eoIsNotNull:
        return descending ? soLess : soGreater;
    default:
        return soNone;
    }
}

// Writes the candidate's key into the key record; false when the index cannot serve it.
bool WriteKey(const TCandidate& candidate, const TZDBFieldDefs& fields,
              const TZDBIndexColumn& column, uint8_t* keyRecord) {
    const int32_t fieldNo = candidate.Field->FieldNo();
    const TZDBFieldDef& field = fields.GetFieldDef(fieldNo);
    if (IsBaseBlobType(field.BaseFieldType)) return false;
    const bool text = IsBaseTextType(field.BaseFieldType);
    if (!candidate.Constant) {
        SetFieldNull(keyRecord, fieldNo, true);
        return true;
    }
    // A column without case serves a case-sensitive "=" too (it gives a few more candidates,
    // which the expression then judges); otherwise the cases must agree.
    if (text && candidate.CaseInsensitive != column.CaseInsensitive &&
        !(column.CaseInsensitive && candidate.Operator == eoEqual))
        return false;
    if (candidate.Partial && candidate.Operator != eoEqual) return false;
    if (text && TextLength(*candidate.Constant) >= field.FieldSize) return false;
    try {
        WriteFieldValue(field, fieldNo, *candidate.Constant, keyRecord);
    } catch (const EZDBException&) {
        return false;
    }
    // The stored form must compare as the constant does, or the range would be wrong.
    const TZDBVariant stored = ReadFieldValue(field, fieldNo, keyRecord);
    return CompareExprValues(stored, *candidate.Constant, candidate.CaseInsensitive, -1, false) ==
           zcrEqual;
}

// Whether every record of an equal range on the column satisfies the candidate's node: an "=" of
// the whole value compared as the column compares (no prefix, the same case, no UPPER or LOWER
// mapping), or IS NULL. Ranges of other operators may hold NULLs the node rejects: those nodes
// are still tested.
bool Exact(const TCandidate& candidate, const TZDBFieldDefs& fields,
           const TZDBIndexColumn& column) {
    if (candidate.Operator == eoIsNull) return true;
    if (candidate.Operator != eoEqual || candidate.Partial || candidate.ThroughFunction)
        return false;
    const bool text = IsBaseTextType(fields.GetFieldDef(candidate.Field->FieldNo()).BaseFieldType);
    return !text || candidate.CaseInsensitive == column.CaseInsensitive;
}

bool SameName(const TZDBExprNodeField& field, const TZDBFieldDefs& fields,
              const std::string& column) {
    return AnsiSameText(fields.GetFieldDef(field.FieldNo()).Name, column);
}

} // namespace

void TZDBExpression::DeriveIndexConditions(const TZDBFieldDefs& fields,
                                           const TZDBIndexDefs& indexes, int32_t session,
                                           std::vector<TZDBScanSearchCondition>& out) {
    if (!root_) return;
    std::vector<TCandidate> candidates;
    auto consider = [&](TZDBExprNode& node) {
        TCandidate candidate;
        candidate.Node = &node;
        if (ReadCandidate(node, candidate)) candidates.push_back(candidate);
    };
    if (root_->Operator == eoAnd && dynamic_cast<TZDBExprNodeBoolean*>(root_.get()))
        for (auto& child : root_->Children)
            consider(*child);
    else
        consider(*root_);
    if (candidates.empty()) return;
    std::vector<uint8_t> key(static_cast<size_t>(fields.MemoryRecordSize()));
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        const TZDBIndexDef& index = indexes.GetIndexDef(i);
        if (index.ColumnCount() == 0 || (index.Temporary && index.SessionID != session)) continue;
        const TZDBIndexColumn& first = index.GetColumn(0);
        for (const TCandidate& candidate : candidates) {
            if (!SameName(*candidate.Field, fields, first.FieldName)) continue;
            std::fill(key.begin(), key.end(), 0);
            if (!WriteKey(candidate, fields, first, key.data())) continue;
            const TZDBSearchOperator op = SearchOperator(candidate.Operator, first.Descending);
            int32_t columns = 1;
            bool partial = candidate.Partial;
            std::vector<const void*> answers;
            if (Exact(candidate, fields, first)) answers.push_back(candidate.Node);
            // "=" (or IS NULL) on the leading columns extends to the next ones.
            const bool extendable = op == soEqual && !partial;
            while (extendable && columns < index.ColumnCount()) {
                const TZDBIndexColumn& column = index.GetColumn(columns);
                bool extended = false;
                for (const TCandidate& next : candidates) {
                    if ((next.Operator != eoEqual && next.Operator != eoIsNull) ||
                        !SameName(*next.Field, fields, column.FieldName) ||
                        !WriteKey(next, fields, column, key.data()))
                        continue;
                    ++columns;
                    partial = next.Partial;
                    if (Exact(next, fields, column)) answers.push_back(next.Node);
                    extended = true;
                    break;
                }
                if (!extended || partial) break;
            }
            TZDBScanSearchCondition condition(index.ObjectID, op, key.data(),
                                              static_cast<int32_t>(key.size()), columns, partial);
            condition.Answers = std::move(answers);
            out.push_back(std::move(condition));
        }
    }
}
