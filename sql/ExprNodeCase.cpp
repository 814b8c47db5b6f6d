/*
 * Evaluates CASE and COALESCE over one flat child list whose layout IsCoalesce, HasInput,
 * WhenCount and HasElse describe. Results reads the result nodes from that layout for GetDataType
 * and GetDataSize. The first call to GetDataType also wraps each result child whose type differs
 * from the promoted type in a cast node, so it changes the children that GetValue later reads.
 */
#include "sql/ExprNodeCase.h"

#include "engine/base/ZDBException.h"
#include "sql/ExprCompare.h"
#include "sql/ExprNodeBoolean.h"
#include "sql/ExprNodeCast.h"

std::vector<TZDBExprNode*> TZDBExprNodeCase::Results() const {
    std::vector<TZDBExprNode*> results;
    if (IsCoalesce) {
        for (const auto& child : Children)
            results.push_back(child.get());
        return results;
    }
    // With an input, WHEN i sits at 1+2i and THEN i at 2+2i. For children (input, W0, T0, W1, T1,
    // ELSE) with WhenCount 2, the THEN indexes are 2 and 4.
    const int32_t first = HasInput ? 1 : 0;
    for (int32_t i = 0; i < WhenCount; ++i)
        results.push_back(Children[static_cast<size_t>(first + 2 * i + 1)].get());
    if (HasElse) results.push_back(Children.back().get());
    return results;
}

TZDBVariant& TZDBExprNodeCase::GetValue() {
    TZDBExprNode* result = nullptr;
    if (IsCoalesce) {
        for (auto& child : Children) {
            if (!child->GetValue().IsNull()) {
                result = child.get();
                break;
            }
        }
    } else {
        const int32_t first = HasInput ? 1 : 0;
        // The input is evaluated once per call, before any WHEN.
        const TZDBVariant* input = HasInput ? &Child(0).GetValue() : nullptr;
        for (int32_t i = 0; i < WhenCount && !result; ++i) {
            TZDBExprNode& when = Child(first + 2 * i);
            bool taken;
            if (input) {
                // Not strict: two NULLs are equal.
                const int order = CompareExprValues(*input, when.GetValue(), true, -1, true);
                taken = order == zcrEqual || order == zcrBothNull;
            } else {
                // A NULL condition is not true: the next WHEN is tried.
                taken = TZDBExprNodeBoolean::Truth(when.GetValue()) == 1;
            }
            if (taken) result = &Child(first + 2 * i + 1);
        }
        if (!result && HasElse) result = Children.back().get();
    }
    // Reached when no WHEN matched and there is no ELSE, or when every COALESCE argument is NULL.
    if (!result) {
        value_.Clear();
        return value_;
    }
    value_.Assign(result->GetValue(), false);
    return value_;
}

uint8_t TZDBExprNodeCase::GetDataType() {
    uint8_t type = 0;
    for (TZDBExprNode* result : Results()) {
        const uint8_t resultType = result->GetDataType();
        // Zero means no type yet, so the first result's type is taken as is and later ones are
        // promoted into it, in order.
        type = type == 0 ? resultType : PromoteSqlTypes(type, resultType);
    }
    if (type == 0) throw EZDBException("Cannot determine expression type", 30284);
    // Wrapping happens only once. The wrapped child then reports the promoted type, so later calls
    // would find nothing to wrap anyway. Results is rebuilt for each child because the owning
    // pointers are being replaced.
    if (!castsAdded_) {
        castsAdded_ = true;
        for (auto& child : Children) {
            bool isResult = false;
            for (TZDBExprNode* result : Results())
                isResult = isResult || result == child.get();
            if (isResult && child->GetDataType() != type)
                child = std::make_unique<TZDBExprNodeCast>(std::move(child), type, 0);
        }
    }
    return type;
}

int32_t TZDBExprNodeCase::GetDataSize() {
    int32_t size = 0;
    for (TZDBExprNode* result : Results())
        size = std::max(size, result->GetDataSize());
    return size;
}
