// Building a query expression's operator tree: its SELECTs combined by set operators, then the
// ORDER BY that sorts the whole result.
#include "sql/SQLUnion.h"

#include "sql/SQLSelect.h"
#include "sql/operators/AO.h"
#include "sql/operators/AOUnion.h"

std::unique_ptr<TZDBAO> TZDBSQLUnion::BuildOperatorTree(bool requestLive, bool materialize,
                                                        TZDBAO* outerOperator,
                                                        TZDBCursor* outerCursor) {
    std::unique_ptr<TZDBAO> root;
    if (TZDBSQLSelect* single = SingleSelect())
        root = single->BuildOperatorTree(requestLive, materialize, outerOperator, outerCursor);
    else
        root = BuildNode(*tree_, materialize, outerOperator, outerCursor);
    ApplyOrderBy(*root, OrderBy);
    return root;
}

std::unique_ptr<TZDBAO> TZDBSQLUnion::BuildNode(TZDBQueryExprNode& node, bool materialize,
                                                TZDBAO* outerOperator, TZDBCursor* outerCursor) {
    // The combining operator materializes anyway: its SELECTs are built as live ones, so that
    // none copies its rows first.
    if (node.Kind == qekSelect)
        return node.Select->BuildOperatorTree(true, materialize, outerOperator, outerCursor);
    std::unique_ptr<TZDBAO> left = BuildNode(*node.Left, materialize, outerOperator, outerCursor);
    std::unique_ptr<TZDBAO> right = BuildNode(*node.Right, materialize, outerOperator, outerCursor);
    const uint8_t kind = node.Kind == qekUnion       ? ukUnion
                         : node.Kind == qekIntersect ? ukIntersect
                                                     : ukExcept;
    return std::make_unique<TZDBAOUnion>(std::move(left), std::move(right), kind, node.All,
                                         node.Corresponding, node.CorrespondingNames,
                                         OperatorContext());
}
