#pragma once
// TZDBAOUnion: UNION (0), INTERSECT (1) or EXCEPT/MINUS (2) of two inputs, with or without ALL,
// columns paired by position or by name (CORRESPONDING [BY list]). Each output column takes the
// left column's name and type and the larger size. Except for UNION ALL both inputs are sorted
// on the paired columns and merged, comparing with case and two NULLs equal; without ALL the
// result is also distinct.
#include "sql/operators/AO.h"

#include <string>
#include <vector>

enum TZDBUnionKind : uint8_t {
    ukUnion = 0,
    ukIntersect = 1,
    ukExcept = 2,
};

class TZDBAOUnion : public TZDBAO {
public:
    // names: the CORRESPONDING BY list (empty: every column name both inputs show). Without
    // any pair: "Empty field list, item count = %d" (10339). Except for UNION ALL, a pair that
    // cannot be compared (BYTES, VARBYTES, BLOB kinds, GUID): "Column '%s' cannot be compared
    // in UNION, INTERSECT or EXCEPT" (10341).
    TZDBAOUnion(std::unique_ptr<TZDBAO> left, std::unique_ptr<TZDBAO> right, uint8_t kind, bool all,
                bool corresponding, const std::vector<std::string>& names,
                const TZDBAOContext& context);
    ~TZDBAOUnion() override;

    // "Invalid union type = %d" (10336) for another kind.
    void DoFirst() override;
    void DoNext() override;
    bool DoEof() override;
    int64_t DoGetRecordCount() override;
    // An input that no index orders on its paired columns is sorted in memory.
    void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) override;

    // The combined rows exist only once materialized: a condition over them stays with the
    // caller (a derived table above takes it).
    bool PushCondition(std::unique_ptr<TZDBExpression>& condition) override;
    TZDBExprColumnSource ColumnSource(int32_t column, int side = 0) const override;

protected:
    int SideCount() const override { return 2; }
    int CurrentSide() const override { return side_; }
    void PrepareRows() override;

private:
    class TRows;

    void PairColumns(bool corresponding, const std::vector<std::string>& names);

    uint8_t kind_;
    bool all_;
    std::vector<int32_t> leftColumns_;
    std::vector<int32_t> rightColumns_;
    int side_ = 0;
    std::unique_ptr<TRows> rows_;
    bool sortLeft_ = false;
    bool sortRight_ = false;
};
