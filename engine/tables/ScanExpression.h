#pragma once
// IZDBScanExpression: a condition a scan tests on records that is not a plain index bound: a
// cursor's filter expression, its SQL condition, or the expression of a locate. The expression
// layer above supplies the implementations; the scan only evaluates them and, where they can,
// lets them name index conditions that narrow the records to read.
#include <cstdint>
#include <vector>

class TZDBIndexDefs;
class TZDBScanSearchCondition;

class IZDBScanExpression {
public:
    virtual ~IZDBScanExpression() = default;
    // Whether a memory record of the table satisfies the expression.
    virtual bool Evaluate(const uint8_t* record) = 0;
    // The same, for a record of a range that satisfies the `answered` parts already (the
    // Answers of the conditions bounding it).
    virtual bool EvaluateRest(const uint8_t* record, const std::vector<const void*>& /*answered*/) {
        return Evaluate(record);
    }
    // Appends the index conditions the expression implies on the table's indexes (a temporary
    // index only for the session that made it); each names this expression. True when those
    // conditions answer the expression completely. By default the expression implies none.
    virtual bool DeriveIndexConditions(const TZDBIndexDefs& /*indexes*/, int32_t /*session*/,
                                       std::vector<TZDBScanSearchCondition>& /*conditions*/) {
        return false;
    }
};
