// Building a SELECT's operator tree from its clauses.
#include "sql/SQLSelect.h"

#include "client/Database.h"
#include "client/Engine.h"
#include "client/Session.h"
#include "client/SessionList.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "sql/AODerivedTable.h"
#include "sql/ExprNodeField.h"
#include "sql/Expression.h"
#include "sql/SQLQueryContext.h"
#include "sql/SQLUnion.h"
#include "sql/operators/AO.h"
#include "sql/operators/AOGroupBy.h"
#include "sql/operators/AOJoin.h"
#include "sql/operators/AORandomNames.h"
#include "sql/operators/AOSQLTopRowCount.h"
#include "sql/operators/AOTable.h"
#include "sql/operators/AOTableExpr.h"

#include <algorithm>
#include <climits>

namespace {

// The AND operands of a condition, each as an expression of its own.
std::vector<std::unique_ptr<TZDBExpression>> SplitAnd(std::unique_ptr<TZDBExpression> condition) {
    std::vector<std::unique_ptr<TZDBExpression>> parts;
    // No condition, or one without a root, gives no parts.
    if (!condition || !condition->Root()) return parts;
    // Only the root is split, one level deep: an AND root with three children gives three parts,
    // and any other root stays whole as a single part.
    if (condition->Root()->Operator != eoAnd) {
        parts.push_back(std::move(condition));
        return parts;
    }
    // The operands are moved out, so the original condition is left hollow and is dropped on
    // return; each part keeps its InMemoryTables setting.
    for (std::unique_ptr<TZDBExprNode>& operand : condition->Root()->Children) {
        auto part = std::make_unique<TZDBExpression>();
        part->InMemoryTables = condition->InMemoryTables;
        part->SetRoot(std::move(operand));
        parts.push_back(std::move(part));
    }
    return parts;
}

// The operands joined by AND again (null when there are none).
std::unique_ptr<TZDBExpression> JoinAnd(std::vector<std::unique_ptr<TZDBExpression>> parts) {
    std::unique_ptr<TZDBExpression> joined;
    for (std::unique_ptr<TZDBExpression>& part : parts) {
        // Parts that were moved elsewhere are null and skipped; the first remaining part becomes
        // the base and the rest are merged into it.
        if (!part) continue;
        if (!joined)
            joined = std::move(part);
        else
            joined->MergeAnd(*part);
    }
    // Null when every part was null or the list was empty, which BuildFrom reads as a cross join.
    return joined;
}

// column = column with one column in each input.
bool IsEqualityBetween(const TZDBExpression& part, const TZDBAO& left, const TZDBAO& right) {
    const TZDBExprNode* root = part.Root();
    // Only a bare field = field at the root qualifies: "t.a = 1" fails because a literal is not a
    // field node.
    if (!root || root->Operator != eoEqual || root->ChildCount() != 2) return false;
    const auto* a = dynamic_cast<const TZDBExprNodeField*>(&root->Child(0));
    const auto* b = dynamic_cast<const TZDBExprNodeField*>(&root->Child(1));
    if (!a || !b) return false;
    // Each field must resolve to exactly one column in one input and to none in the other, in
    // either order; "a = a" with a in both inputs fails.
    auto onlyIn = [](const TZDBExprNodeField& field, const TZDBAO& in, const TZDBAO& other) {
        return in.FindColumns(field.FieldName(), field.TableName()).size() == 1 &&
               other.FindColumns(field.FieldName(), field.TableName()).empty();
    };
    return (onlyIn(*a, left, right) && onlyIn(*b, right, left)) ||
           (onlyIn(*a, right, left) && onlyIn(*b, left, right));
}

} // namespace

TZDBSQLSelect::~TZDBSQLSelect() {
    // The tree's tables use the database components of other files: free it first.
    FreeTree();
}

std::string TZDBSQLSelect::OpenDatabase(const TZDBTableReference& reference) {
    // With no context, or an empty session name, the default session is used.
    TZDBSession& session = !Query() || Query()->SessionName().empty()
                               ? TZDBEngine::DefaultSession()
                               : TZDBEngine::Sessions().GetSession(Query()->SessionName());
    // The predicate reports names the session already holds, so the generated name does not
    // collide with an open database.
    const std::string name = RandomName("TEMP_DB", [&](const std::string& candidate) {
        return session.FindDatabase(candidate) != nullptr;
    });
    auto* database = new TZDBDatabase(&components_);
    database->SetSessionName(session.SessionName());
    database->SetDatabaseName(name);
    database->SetDatabaseFileName(reference.DatabasePart);
    std::string password = reference.Password;
    database->SetPassword(password);
    database->SetSilentMode(true);
    // Multi-user and temp-file settings are copied from the connection the context names, when
    // that session holds it.
    if (TZDBDatabase* own = Query() ? session.FindDatabase(Query()->DatabaseName()) : nullptr) {
        database->SetMultiUser(own->MultiUser());
        database->SetDisableTempFiles(own->DisableTempFiles());
    }
    database->SetKeepConnection(true);
    try {
        database->Open();
    } catch (const Exception& e) {
        database->WipePassword();
        throw EZDBException(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s",
                            {reference.TableName, reference.InMemory ? 1 : 0, e.Message()});
    }
    database->WipePassword();
    // The generated name becomes the table's DatabaseName in BuildReference.
    return name;
}

std::unique_ptr<TZDBAO> TZDBSQLSelect::BuildReference(TZDBTableReference& reference,
                                                      bool materialize) {
    const TZDBAOContext context = OperatorContext();
    switch (reference.Kind) {
    case trkTable: {
        auto table = std::make_unique<TZDBTable>();
        if (Query()) table->SetSessionName(Query()->SessionName());
        // A reference without a database part uses the context's database, or an empty name when
        // there is no context.
        table->SetDatabaseName(reference.DatabasePart.empty()
                                   ? (Query() ? Query()->DatabaseName() : std::string())
                                   : OpenDatabase(reference));
        table->SetTableName(reference.TableName);
        if (reference.InMemory) table->SetInMemory(true);
        return std::make_unique<TZDBAOTable>(std::move(table), reference.TableName, reference.Alias,
                                             context);
    }
    case trkDerived: {
        // A derived table is built with requestLive true and the same enclosing row, so inside a
        // nested SELECT it still reads the enclosing query's columns.
        std::unique_ptr<TZDBAO> input = reference.Derived->BuildOperatorTree(
            true, materialize, nested_.OuterOperator(), nested_.OuterCursor());
        return std::make_unique<TZDBAODerivedTable>(std::move(input), reference.Alias, context);
    }
    case trkJoin: {
        std::unique_ptr<TZDBAO> left = BuildReference(*reference.Left, materialize);
        std::unique_ptr<TZDBAO> right = BuildReference(*reference.Right, materialize);
        // reference.On is moved into the join, so a reference can be built only once.
        return std::make_unique<TZDBAOJoin>(std::move(left), std::move(right), reference.JoinKind,
                                            reference.Natural, reference.UsingNames,
                                            std::move(reference.On), context);
    }
    }
    throw EZDBException("Nil pointer occured", 10300);
}

std::unique_ptr<TZDBAO>
TZDBSQLSelect::BuildFrom(bool materialize, std::vector<std::unique_ptr<TZDBExpression>>& where) {
    // From must hold at least one reference; the others join left-deep onto everything built so
    // far.
    std::unique_ptr<TZDBAO> root = BuildReference(*From[0], materialize);
    for (size_t i = 1; i < From.size(); ++i) {
        std::unique_ptr<TZDBAO> right = BuildReference(*From[i], materialize);
        // References separated by "," join on the WHERE equalities between them.
        std::vector<std::unique_ptr<TZDBExpression>> on;
        // Moved parts become null in where and later loops skip them. For "FROM t, u WHERE t.a =
        // u.b AND t.c > 1", the first part becomes the join condition and the second stays in
        // where.
        for (std::unique_ptr<TZDBExpression>& part : where)
            if (part && IsEqualityBetween(*part, *root, *right)) on.push_back(std::move(part));
        std::unique_ptr<TZDBExpression> condition = JoinAnd(std::move(on));
        // With no equality between the two sides the references join as a cross product.
        const uint8_t kind = condition ? jkInner : jkCross;
        root = std::make_unique<TZDBAOJoin>(std::move(root), std::move(right), kind, false,
                                            std::vector<std::string>{}, std::move(condition),
                                            OperatorContext());
    }
    return root;
}

std::vector<TZDBSortSpecification> TZDBSQLSelect::OrderByOfCopiedLeaf() const {
    // The leaf shows all its columns, so numbers and aliases are those of the select list.
    std::vector<const TZDBSelectListItem*> output;
    for (const TZDBSelectListItem& item : SelectList)
        if (!item.Star) output.push_back(&item);
    // Names are rewritten only when the list has no star item and the ORDER BY item is
    // unqualified; other items stay as written.
    const bool plainList = output.size() == SelectList.size();
    std::vector<TZDBSortSpecification> items = OrderBy;
    for (TZDBSortSpecification& item : items) {
        if (!item.TableName.empty() || !plainList) continue;
        const TZDBSelectListItem* named = nullptr;
        // A nonzero result is a 1-based position: in "SELECT a AS x, b FROM t ORDER BY 2", item 2
        // resolves to b's table and field.
        if (const size_t n = ColumnNumber(item, output.size())) {
            named = output[n - 1];
        } else {
            // Without a number the alias is matched; the loop does not stop, so the last matching
            // item wins.
            for (const TZDBSelectListItem* candidate : output)
                if (SameName(candidate->Alias, item.ColumnName)) named = candidate;
        }
        if (named) {
            item.TableName = named->TableName;
            item.ColumnName = named->FieldName;
        }
    }
    return items;
}

std::unique_ptr<TZDBAO> TZDBSQLSelect::ComputeGroupedAliases(std::unique_ptr<TZDBAO> input) {
    // GROUP BY n, where n is the alias of a computed item without aggregates: n is computed
    // below the grouping, and the item then reads that column.
    std::vector<TZDBSelectListItem> below(1);
    below[0].Star = true;
    below[0].FieldName = "*";
    for (TZDBSelectListItem& item : SelectList) {
        // Only expressions without aggregates that carry an alias named in GROUP BY move below.
        if (!item.IsExpression || !item.Expression || item.Expression->HasAggregates() ||
            item.Alias.empty())
            continue;
        if (std::none_of(GroupBy.begin(), GroupBy.end(),
                         [&](const std::string& name) { return SameName(name, item.Alias); }))
            continue;
        // For "SELECT a+b AS s, COUNT(*) FROM t GROUP BY s", a+b moves into the wrapper as column
        // s and the select item then reads plain column s.
        TZDBSelectListItem computed;
        computed.IsExpression = true;
        computed.Expression = std::move(item.Expression);
        computed.Alias = item.Alias;
        below.push_back(std::move(computed));
        item.IsExpression = false;
        item.RepeatedPlainColumn = false;
        item.TableName.clear();
        item.FieldName = item.Alias;
    }
    // When no alias qualifies the input is returned unwrapped.
    if (below.size() == 1) return input;
    auto wrapper = std::make_unique<TZDBAOTableExpr>(std::move(input), OperatorContext());
    wrapper->ApplySelectList(below, false);
    return wrapper;
}

bool TZDBSQLSelect::NeedsGrouping() const {
    if (!GroupBy.empty()) return true;
    // SELECT * never groups unless GROUP BY is given.
    if (SelectAll) return false;
    for (const TZDBSelectListItem& item : SelectList)
        if (item.IsExpression && item.Expression && item.Expression->HasAggregates()) return true;
    return false;
}

bool TZDBSQLSelect::HasPlainComputedColumn() const {
    if (SelectAll) return false;
    for (const TZDBSelectListItem& item : SelectList)
        if (item.IsExpression &&
            (item.RepeatedPlainColumn || !item.Expression || !item.Expression->HasAggregates()))
            return true;
    return false;
}

std::unique_ptr<TZDBAO> TZDBSQLSelect::BuildOperatorTree(bool requestLive, bool materialize,
                                                         TZDBAO* outerOperator,
                                                         TZDBCursor* outerCursor) {
    const TZDBAOContext context = OperatorContext();
    // The enclosing query's row is set first so derived tables in FROM see it; afterwards it is
    // switched to this SELECT's own tree.
    nested_.SetOuter(outerOperator, outerCursor);
    // Where is consumed here, so the tree can be built only once per parse.
    std::vector<std::unique_ptr<TZDBExpression>> where = SplitAnd(std::move(Where));
    std::unique_ptr<TZDBAO> root = BuildFrom(materialize, where);
    // Nested SELECTs read the columns of this one's tables.
    nested_.SetOuter(root.get(), outerCursor);

    const bool grouping = NeedsGrouping();
    if (!grouping && root->IsLeaf() && HasPlainComputedColumn())
        root = std::make_unique<TZDBAOTableExpr>(std::move(root), context);

    // A part the tree accepts is released; in a correlated SELECT every part it refuses is added
    // to the tree, and otherwise it waits until after the select list.
    for (std::unique_ptr<TZDBExpression>& part : where) {
        if (part && root->PushCondition(part)) part.reset();
        // A condition on the enclosing query's row binds only when the tree opens: it is
        // tested on this SELECT's rows before they are grouped.
        if (part && (outerOperator || outerCursor)) root->AddCondition(std::move(part));
    }

    if (grouping) {
        root = ComputeGroupedAliases(std::move(root));
        root = std::make_unique<TZDBAOGroupBy>(std::move(root), GroupBy, context);
    }

    // A read-only single-table query copies its rows (below): the wrapper gets the select list.
    // So does a DISTINCT one: the copy drops the repeated rows (before TOP counts them).
    const bool copyLeaf = root->IsLeaf() && (Distinct || (!requestLive && TopRowCount < 0));
    // SELECT * is turned into a single star item so the code below can treat both forms alike.
    if (SelectAll) {
        SelectList.clear();
        TZDBSelectListItem all;
        all.Star = true;
        all.FieldName = "*";
        SelectList.push_back(std::move(all));
    }
    if (copyLeaf) {
        // The leaf shows every column; the copy takes the select list.
        std::vector<TZDBSelectListItem> all(1);
        all[0].Star = true;
        all[0].FieldName = "*";
        root->ApplySelectList(all, false);
    } else {
        root->ApplySelectList(SelectList, Distinct);
    }

    // HAVING is pushed after the select list is applied; a tree that refuses it raises 20244.
    if (Having) {
        std::unique_ptr<TZDBExpression> having = std::move(Having);
        if (!root->PushCondition(having))
            throw EZDBException("Having condition is not applicable", 20244);
    }

    // Over a copied leaf, ORDER BY names are rewritten to the leaf's own columns, which is all the
    // leaf shows.
    ApplyOrderBy(*root, copyLeaf ? OrderByOfCopiedLeaf() : OrderBy);

    // The parts still held, uncorrelated ones the tree refused earlier, are pushed again after the
    // select list; a second refusal raises 30144.
    for (std::unique_ptr<TZDBExpression>& part : where)
        if (part && !root->PushCondition(part))
            throw EZDBException("Search condition is not applicable", 30144);

    // A leaf written INTO a table without TOP also gets the copy, which takes the select list.
    if (copyLeaf || (Into.Given() && root->IsLeaf() && TopRowCount < 0)) {
        root = std::make_unique<TZDBAOTableExpr>(std::move(root), context);
        root->ApplySelectList(SelectList, Distinct);
    }
    // TOP wraps the finished tree, so it counts rows after DISTINCT, grouping and ordering,
    // starting from TopFirstRow.
    if (TopRowCount >= 0)
        root = std::make_unique<TZDBAOSQLTopRowCount>(std::move(root), TopFirstRow, TopRowCount,
                                                      context);
    return root;
}
