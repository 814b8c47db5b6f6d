#pragma once
// TZDBAOJoin: a join of two inputs. Kinds: 0 no join columns (every pair of rows, tested on the
// ON condition), 1 inner, 2 left outer, 3 right outer, 4 full outer. The join columns come from
// the ON condition's equalities between a column of each input, from NATURAL (every column
// name both inputs have) or from USING. Both inputs are sorted on their join columns and merged;
// a NULL join value matches nothing. The rest of the ON condition is tested on each joined
// pair; its parts that read one input only are moved into that input when that cannot change
// the result (not into the preserved side of an outer join).
#include "sql/operators/AO.h"

#include <string>
#include <vector>

enum TZDBJoinKind : uint8_t {
    jkCross = 0,
    jkInner = 1,
    jkLeftOuter = 2,
    jkRightOuter = 3,
    jkFullOuter = 4,
};

class TZDBAOJoin : public TZDBAO {
public:
    // A USING or NATURAL column missing from an input: "Invalid field for join operation.
    // Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d" (10331 left, 10332
    // right); "ON condition for JOIN is not applicable" (20270) for a part of the ON condition
    // that the two inputs cannot answer.
    TZDBAOJoin(std::unique_ptr<TZDBAO> left, std::unique_ptr<TZDBAO> right, uint8_t kind,
               bool natural, const std::vector<std::string>& usingNames,
               std::unique_ptr<TZDBExpression> on, const TZDBAOContext& context);
    ~TZDBAOJoin() override;

    void DoFirst() override;
    void DoNext() override;
    bool DoEof() override;
    int64_t DoGetRecordCount() override;
    // An input that no index orders on its join columns is sorted in memory.
    void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) override;

    uint8_t Kind() const { return kind_; }
    // The join column pairs: column numbers in the left and in the right input.
    const std::vector<int32_t>& LeftJoinColumns() const { return leftColumns_; }
    const std::vector<int32_t>& RightJoinColumns() const { return rightColumns_; }

protected:
    bool MayPushInto(const TZDBAO& child) const override;
    void PrepareRows() override;

private:
    class TMerge;

    void AddJoinPair(const std::string& leftName, const std::string& rightName, int32_t i);
    void TakeOnCondition(std::unique_ptr<TZDBExpression> on);
    // Both inputs sorted on their join columns.
    void SortInputs();

    uint8_t kind_;
    std::vector<int32_t> leftColumns_;
    std::vector<int32_t> rightColumns_;
    // The part of the ON condition tested on each pair of rows that match on the join columns.
    std::unique_ptr<TZDBExpression> onRest_;
    std::unique_ptr<TMerge> merge_;
    bool sortLeft_ = false;
    bool sortRight_ = false;
};
