// The query-expression grammar: UNION, EXCEPT and MINUS left to right over terms, INTERSECT
// over primaries, a primary being a SELECT or a parenthesised query expression.
#include "engine/base/ZDBException.h"
#include "sql/Lexer.h"
#include "sql/SQLSelect.h"
#include "sql/SQLUnion.h"

// Parses a query expression into a binary tree of TZDBQueryExprNode through the descent
// QueryExpression, then QueryTerm, then QueryPrimary, so INTERSECT binds tighter than UNION,
// EXCEPT and MINUS. Each level folds to the left: A UNION B EXCEPT C becomes ((A UNION B) EXCEPT
// C). ParseCombination reads each operator's ALL and CORRESPONDING options before its right
// operand is parsed. Parse then settles INTO and ORDER BY between the leaf SELECTs and the whole
// expression. An ORDER BY written after the expression replaces whatever list was taken over.
TZDBQueryExprNode::TZDBQueryExprNode() = default;
TZDBQueryExprNode::~TZDBQueryExprNode() = default;

TZDBSQLUnion::TZDBSQLUnion(TZDBLexer& lexer, IZDBSQLQueryContext* query, IZDBExprQuery* outer)
    : TZDBSQLCursorCommand(lexer, query), outer_(outer) {}

TZDBSQLUnion::~TZDBSQLUnion() {
    // The tree's expressions belong to the SELECTs' nested queries: free it first.
    FreeTree();
}

// Yields the SELECT only when the root is itself a leaf. It yields null for a combination and
// before Parse has built a tree.
TZDBSQLSelect* TZDBSQLUnion::SingleSelect() const {
    return tree_ && tree_->Kind == qekSelect ? tree_->Select.get() : nullptr;
}

void TZDBSQLUnion::Parse() {
    tree_ = QueryExpression();
    if (TZDBSQLSelect* single = SingleSelect()) {
        Into = single->Into;
    } else {
        // A combination cannot fill a table from one of its SELECTs; and the ORDER BY written
        // after its last SELECT sorts the combined rows.
        TZDBQueryExprNode* last = tree_.get();
        // Every combination parses its right operand after its left, so following Right from the
        // root reaches the textually last SELECT, even through parenthesised sub-expressions.
        while (last->Kind != qekSelect)
            last = last->Right.get();
        // An explicit stack visits every node, so an INTO in any SELECT leaf is rejected, however
        // deeply it is nested in parentheses.
        std::vector<TZDBQueryExprNode*> pending{tree_.get()};
        while (!pending.empty()) {
            TZDBQueryExprNode* node = pending.back();
            pending.pop_back();
            if (node->Kind == qekSelect) {
                if (node->Select->Into.Given())
                    throw EZDBException("UNION subselect cannot contain INTO caluse. Use SELECT * "
                                        "INTO table FROM (select ... union select ...) instead",
                                        20272);
            } else {
                pending.push_back(node->Left.get());
                pending.push_back(node->Right.get());
            }
        }
        // The clear leaves the last SELECT with an empty list after the move, so only the combined
        // rows carry the sort.
        OrderBy = std::move(last->Select->OrderBy);
        last->Select->OrderBy.clear();
    }
    // OrderBy is parked in own so that ParseOrderBy starts from an empty list. If no ORDER BY
    // follows the expression, the parked list is put back.
    std::vector<TZDBSortSpecification> own;
    std::swap(own, OrderBy);
    ParseOrderBy();
    if (OrderBy.empty()) OrderBy = std::move(own);
}

std::unique_ptr<TZDBQueryExprNode> TZDBSQLUnion::QueryExpression() {
    std::unique_ptr<TZDBQueryExprNode> left = QueryTerm();
    for (;;) {
        TZDBQueryExprKind kind;
        if (IsWord(rwUNION))
            kind = qekUnion;
        else if (IsWord(rwEXCEPT) || IsWord(rwMINUS))
            kind = qekExcept;
        else
            return left;
        // Steps past the operator word so that ParseCombination sees ALL or CORRESPONDING first.
        NextToken();
        auto node = std::make_unique<TZDBQueryExprNode>();
        node->Kind = kind;
        ParseCombination(*node);
        node->Left = std::move(left);
        // The right operand is a whole term, so in A UNION B INTERSECT C the INTERSECT of B and C
        // forms the right side.
        node->Right = QueryTerm();
        left = std::move(node);
    }
}

std::unique_ptr<TZDBQueryExprNode> TZDBSQLUnion::QueryTerm() {
    std::unique_ptr<TZDBQueryExprNode> left = QueryPrimary();
    while (IsWord(rwINTERSECT)) {
        NextToken();
        auto node = std::make_unique<TZDBQueryExprNode>();
        node->Kind = qekIntersect;
        ParseCombination(*node);
        node->Left = std::move(left);
        node->Right = QueryPrimary();
        left = std::move(node);
    }
    return left;
}

void TZDBSQLUnion::ParseCombination(TZDBQueryExprNode& node) {
    if (IsWord(rwALL)) {
        node.All = true;
        NextToken();
    }
    // CORRESPONDING without BY marks the node but leaves CorrespondingNames empty.
    if (!IsWord(rwCORRESPONDING)) return;
    node.Corresponding = true;
    NextToken();
    if (!IsWord(rwBY)) return;
    NextToken();
    // After BY, a parenthesised name list is required. Each missing parenthesis reports its own
    // code.
    if (GetCurrentToken().TokenType != tktLeftParenthesis) FailExpected(30193, "(");
    NextToken();
    node.CorrespondingNames = ParseNameList(30173);
    if (GetCurrentToken().TokenType != tktRightParenthesis) FailExpected(30174, ")");
    NextToken();
}

std::unique_ptr<TZDBQueryExprNode> TZDBSQLUnion::QueryPrimary() {
    auto node = std::make_unique<TZDBQueryExprNode>();
    if (IsWord(rwSELECT)) {
        // The SELECT is parsed by its own command object over the same lexer, and outer_ is passed
        // on to it.
        node->Select = TZDBSQLCommand::Create<TZDBSQLSelect>(Lexer(), Query(), outer_);
        SyncToken();
        return node;
    }
    if (GetCurrentToken().TokenType != tktLeftParenthesis) FailExpected(30194, "SELECT");
    // nesting lives until the function returns, so it spans the recursive QueryExpression and the
    // closing-parenthesis check.
    TNesting nesting(*this);
    NextToken();
    // The parenthesised expression replaces the empty node made above. A lone parenthesised SELECT
    // therefore comes back as a plain leaf.
    node = QueryExpression();
    if (GetCurrentToken().TokenType != tktRightParenthesis) FailExpected(30192, ")");
    NextToken();
    return node;
}
