// The SELECT grammar: clauses in their fixed order, each optional except the select list and
// FROM.
#include "engine/base/ZDBException.h"
#include "engine/values/ZDBVariant.h"
#include "sql/ExprNodeField.h"
#include "sql/Expression.h"
#include "sql/Lexer.h"
#include "sql/SQLQueryContext.h"
#include "sql/SQLSelect.h"
#include "sql/SQLUnion.h"

#include <climits>
#include <functional>

namespace {

// Bare, quoted and bracketed strings, reserved words and parameters all count as names, so a
// caller that must not take a clause keyword as a name has to exclude it itself, as ParseTable's
// isName does.
bool IsNameToken(const TToken& token) {
    return token.TokenType == tktString || token.TokenType == tktQuotedString ||
           token.TokenType == tktBracketedString || token.TokenType == tktReservedWord ||
           token.TokenType == tktParameter;
}

// The lexer delivers "*" as a plain string token, so the star is recognised by its text.
bool IsStar(const TToken& token) {
    return token.TokenType == tktString && token.Text == "*";
}

// Calls visit for every field reference of the tree (subqueries keep their own trees).
void ForEachField(TZDBExprNode& node, const std::function<void(TZDBExprNodeField&)>& visit) {
    // The node is visited before its children, so a field node's own children are searched as
    // well.
    if (auto* field = dynamic_cast<TZDBExprNodeField*>(&node)) visit(*field);
    for (const std::unique_ptr<TZDBExprNode>& child : node.Children)
        ForEachField(*child, visit);
}

} // namespace

// nested_ is passed as the outer query to every expression and derived table parsed here, which
// links their subqueries to this SELECT.
TZDBSQLSelect::TZDBSQLSelect(TZDBLexer& lexer, IZDBSQLQueryContext* query, IZDBExprQuery* outer)
    : TZDBSQLCursorCommand(lexer, query), nested_(query, outer) {}

// Alias resolution waits until every clause is parsed, because it rewrites the WHERE, HAVING and
// ON trees against the finished select list.
void TZDBSQLSelect::Parse() {
    if (!IsWord(rwSELECT)) {
        if (AtEnd()) FailEnd(30156);
        Fail(30156, "SQL token expected, but '%s' found at line %d, column %d");
    }
    NextToken();
    // ALL is the default and is accepted only to be skipped.
    if (IsWord(rwALL)) {
        NextToken();
    } else if (IsWord(rwDISTINCT)) {
        Distinct = true;
        NextToken();
    }
    if (IsWord(rwTOP)) ParseTop();
    ParseSelectList();
    if (IsWord(rwINTO)) ParseInto();
    ParseFrom();
    if (IsWord(rwWHERE)) {
        NextToken();
        Where = ParseCondition();
    }
    if (IsWord(rwGROUP)) {
        NextToken();
        if (!IsWord(rwBY)) FailExpected(30185, "BY");
        NextToken();
        // GROUP BY takes a list of names, not expressions; ComputeGroupedAliases handles names
        // that refer to computed select-list items.
        GroupBy = ParseNameList(30186);
    }
    if (IsWord(rwHAVING)) {
        NextToken();
        Having = ParseCondition();
    }
    ParseOrderBy();
    // A lone "*" leaves SelectList empty, so there are no aliases to resolve.
    if (!SelectAll) {
        ResolveAliases(Where.get());
        ResolveAliases(Having.get());
        for (std::unique_ptr<TZDBTableReference>& reference : From)
            ResolveAliases(*reference);
    }
}

// "TOP 10, 5" gives TopRowCount 10 and TopFirstRow 5; without the comma TopFirstRow stays -1.
void TZDBSQLSelect::ParseTop() {
    // Each number is an integer literal or a parameter holding an integer.
    auto number = [this](int32_t code) {
        const TToken& token = GetCurrentToken();
        if (AtEnd()) FailEnd(code);
        if (token.TokenType == tktInt) {
            try {
                // A literal too large for stoll throws and falls through to Fail, as does
                // "3000000000", which parses but exceeds INT32_MAX.
                const long long value = std::stoll(token.Text);
                if (value >= 0 && value <= INT32_MAX) return static_cast<int32_t>(value);
            } catch (const std::exception&) {
            }
        } else if (token.TokenType == tktParameter && token.ParamValue &&
                   !token.ParamValue->IsNull()) {
            // A parameter must be non-null and of an integer type, so a float parameter is
            // rejected even when its value is whole.
            if (IsBaseIntegerType(token.ParamValue->DataType())) {
                const int64_t value = token.ParamValue->AsLargeint();
                if (value >= 0 && value <= INT32_MAX) return static_cast<int32_t>(value);
            }
        }
        Fail(code, "Integer expected, but '%s' found at line %d, column %d");
    };
    NextToken();
    TopRowCount = number(30158);
    NextToken();
    if (GetCurrentToken().TokenType == tktComma) {
        NextToken();
        TopFirstRow = number(30159);
        NextToken();
    }
}

// A leading "*" makes the whole list SELECT *, whereas a "*" later in the list becomes a star item
// added by ParseSelectItem.
void TZDBSQLSelect::ParseSelectList() {
    if (IsStar(GetCurrentToken())) {
        SelectAll = true;
        NextToken();
        return;
    }
    if (!ParseSelectItem())
        Fail(30164, "Field list expected, but '%s' found at line %d, column %d");
    while (GetCurrentToken().TokenType == tktComma) {
        NextToken();
        // A trailing comma before FROM or INTO is reported as a missing field name rather than
        // left to the expression parser.
        if (AtEnd() || IsWord(rwFROM) || IsWord(rwINTO))
            Fail(30163, "Field name expected, but '%s' found at line %d, column %d");
        if (!ParseSelectItem())
            Fail(30160, "Expression expected, but '%s' found at line %d, column %d");
    }
    // Names are generated only after the whole list is read, so that a generated name can avoid an
    // alias written later in the list.
    NameRepeatedColumns();
}

bool TZDBSQLSelect::ParseSelectItem() {
    TZDBSelectListItem item;
    // The token is copied because the current token changes as the lexer moves ahead.
    const TToken start = GetCurrentToken();
    if (AtEnd()) return false;
    if (IsStar(start)) {
        item.Star = true;
        item.FieldName = "*";
        NextToken();
        SelectList.push_back(std::move(item));
        return true;
    }
    // table.* is a plain item of all the table's columns.
    if (start.TokenType == tktString || start.TokenType == tktBracketedString ||
        start.TokenType == tktQuotedString) {
        // The position is saved so that "t.col" (a dot not followed by "*") rewinds and is re-read
        // by the expression parser as a qualified column.
        const int32_t position = Lexer().GetPosition();
        TToken dot, star;
        if (Lexer().LookAhead(dot) && dot.TokenType == tktDot) {
            Lexer().GetNextToken(dot);
            if (Lexer().LookAhead(star) && IsStar(star)) {
                Lexer().GetNextToken(star);
                item.TableName = start.Text;
                item.Star = true;
                item.FieldName = "*";
                // The dot and the star were taken straight from the lexer, so this moves the
                // current token past the star.
                NextToken();
                SelectList.push_back(std::move(item));
                return true;
            }
        }
        Lexer().SetPosition(position);
    }
    auto expression = std::make_unique<TZDBExpression>();
    expression->InMemoryTables = Query() && Query()->InMemory();
    expression->ParseValueExpression(&nested_, Lexer());
    // The expression parser advances the lexer itself, and SyncToken brings this command's current
    // token up to where that parser stopped.
    SyncToken();
    if (!expression->Root()) return false;
    // A bare column reference becomes a plain item carrying its table and field names; anything
    // else is a computed item.
    if (auto* field = dynamic_cast<TZDBExprNodeField*>(expression->Root())) {
        item.TableName = field->TableName();
        item.FieldName = field->FieldName();
        item.Expression = std::move(expression); // kept for a repeated column, dropped below
    } else {
        item.IsExpression = true;
        item.Expression = std::move(expression);
    }
    item.Alias = ParseAlias(30162, true);
    SelectList.push_back(std::move(item));
    return true;
}

// With "SELECT a, a, a" the second a gets alias a_1; the third still matches the first, which is
// plain and not repeated, and since a_1 is taken it gets a_2.
void TZDBSQLSelect::NameRepeatedColumns() {
    auto nameTaken = [this](const std::string& name) {
        for (const TZDBSelectListItem& item : SelectList)
            if (SameName(item.FieldName, name) || SameName(item.Alias, name)) return true;
        return false;
    };
    for (size_t i = 0; i < SelectList.size(); ++i) {
        TZDBSelectListItem& item = SelectList[i];
        if (item.IsExpression || item.Star) continue;
        bool repeated = false;
        for (size_t j = 0; j < i && !repeated; ++j) {
            const TZDBSelectListItem& earlier = SelectList[j];
            // Earlier repeats are skipped, so each repeat is compared against the first plain
            // occurrence.
            repeated = !earlier.IsExpression && !earlier.Star && !earlier.RepeatedPlainColumn &&
                       SameName(earlier.TableName, item.TableName) &&
                       SameName(earlier.FieldName, item.FieldName);
        }
        if (!repeated) {
            // A first occurrence needs no computing, so its parsed expression is discarded.
            item.Expression.reset();
            continue;
        }
        // A repeated plain column is computed, so that both columns exist side by side.
        item.IsExpression = true;
        item.RepeatedPlainColumn = true;
        // An alias written in the query is kept, and a name is generated only when none was given.
        if (item.Alias.empty()) {
            for (int n = 1;; ++n) {
                const std::string name = item.FieldName + "_" + std::to_string(n);
                if (!nameTaken(name)) {
                    item.Alias = name;
                    break;
                }
            }
        }
    }
}

// The form is INTO [MEMORY [IMMEDIATE]] [database "."] table; IMMEDIATE is recognised only after
// MEMORY.
void TZDBSQLSelect::ParseInto() {
    NextToken();
    if (IsWord(rwMEMORY)) {
        Into.InMemory = true;
        NextToken();
        if (IsWord(rwIMMEDIATE)) {
            Into.Immediate = true;
            NextToken();
        }
    }
    if (AtEnd()) FailEnd(30165);
    if (!IsNameToken(GetCurrentToken()))
        Fail(30165, "Table name expected, but '%s' found at line %d, column %d");
    std::string name = NameOf(GetCurrentToken());
    NextToken();
    if (GetCurrentToken().TokenType == tktDot) {
        NextToken();
        if (AtEnd()) FailEnd(30166);
        if (!IsNameToken(GetCurrentToken()))
            Fail(30166, "Table name expected, but '%s' found at line %d, column %d");
        // When a dot follows, the first name turns out to be the database and the second the
        // table.
        Into.DatabaseName = std::move(name);
        name = NameOf(GetCurrentToken());
        NextToken();
    }
    Into.TableName = std::move(name);
}

// FROM is required; comma-separated references are each parsed with their own joins, and the first
// one reports a different error code from the later ones.
void TZDBSQLSelect::ParseFrom() {
    if (!IsWord(rwFROM)) FailExpected(30184, "FROM");
    NextToken();
    From.push_back(ParseTableReference(30180));
    while (GetCurrentToken().TokenType == tktComma) {
        NextToken();
        From.push_back(ParseTableReference(30181));
    }
}

std::unique_ptr<TZDBTableReference> TZDBSQLSelect::ParseTableReference(int32_t code) {
    std::unique_ptr<TZDBTableReference> reference = ParseTablePrimary(code);
    ParseJoins(reference);
    return reference;
}

std::unique_ptr<TZDBTableReference> TZDBSQLSelect::ParseTablePrimary(int32_t code) {
    const TToken& token = GetCurrentToken();
    // A SELECT written without parentheses is a derived table parsed as a full query expression,
    // so it may itself combine SELECTs.
    if (IsWord(rwSELECT)) {
        auto reference = std::make_unique<TZDBTableReference>();
        reference->Kind = trkDerived;
        reference->Derived = TZDBSQLCommand::Create<TZDBSQLUnion>(Lexer(), Query(), &nested_);
        SyncToken();
        reference->Alias = ParseAlias(30182);
        return reference;
    }
    if (token.TokenType == tktLeftParenthesis) {
        TNesting nesting(*this);
        NextToken();
        if (AtEnd()) FailEnd(30179);
        if (!IsWord(rwSELECT) && !IsNameToken(GetCurrentToken()) &&
            GetCurrentToken().TokenType != tktLeftParenthesis)
            Fail(30179, "Field name expected, but '%s' found at line %d, column %d");
        // Inside parentheses a whole reference, joins included, is parsed recursively.
        std::unique_ptr<TZDBTableReference> reference = ParseTableReference(30179);
        if (GetCurrentToken().TokenType != tktRightParenthesis) FailExpected(30179, ")");
        NextToken();
        const std::string alias = ParseAlias(30182);
        // An alias after ")" replaces the inner reference's alias only when one is given.
        if (!alias.empty()) reference->Alias = alias;
        return reference;
    }
    return ParseTable(code);
}

std::unique_ptr<TZDBTableReference> TZDBSQLSelect::ParseTable(int32_t code) {
    auto reference = std::make_unique<TZDBTableReference>();
    reference->InMemory = Query() && Query()->InMemory();
    // Clause and join keywords are excluded so that, for example, "FROM WHERE" fails instead of
    // reading WHERE as a table name.
    auto isName = [this] {
        return IsNameToken(GetCurrentToken()) && !IsWord(rwWHERE) && !IsWord(rwGROUP) &&
               !IsWord(rwORDER) && !IsWord(rwHAVING) && !IsWord(rwUNION) && !IsWord(rwJOIN) &&
               !IsWord(rwON) && !IsWord(rwUSING);
    };
    if (IsWord(rwMEMORY)) {
        TToken next;
        // MEMORY is a keyword only when a non-reserved name follows it; in "FROM memory WHERE" it
        // is read as the table name.
        if (Lexer().LookAhead(next) && next.TokenType != tktReservedWord && IsNameToken(next)) {
            reference->InMemory = true;
            NextToken();
        }
    }
    if (AtEnd()) FailEnd(code);
    if (!isName()) Fail(code, "Table name expected, but '%s' found at line %d, column %d");
    const TToken first = GetCurrentToken();
    std::string name = NameOf(first);
    NextToken();
    if (GetCurrentToken().TokenType == tktDot) {
        NextToken();
        if (AtEnd()) FailEnd(30183);
        if (!IsNameToken(GetCurrentToken()))
            Fail(30183, "Table name expected, but '%s' found at line %d, column %d");
        reference->DatabasePart = std::move(name);
        name = NameOf(GetCurrentToken());
        NextToken();
    } else if (first.TokenType == tktParameter && !name.empty() && name[0] == '"') {
        // A parameter may name a table of another file: "file".table.
        const size_t close = name.find('"', 1);
        if (close != std::string::npos && close + 1 < name.size() && name[close + 1] == '.') {
            reference->DatabasePart = name.substr(1, close - 1);
            name = name.substr(close + 2);
        }
    }
    reference->TableName = std::move(name);
    reference->Alias = ParseAlias(30182);
    if (IsWord(rwPASSWORD)) {
        NextToken();
        // The password must be a quoted string.
        if (GetCurrentToken().TokenType != tktQuotedString) {
            if (AtEnd()) FailEnd(30178);
            Fail(30178, "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found "
                        "at line %d, column %d");
        }
        reference->Password = GetCurrentToken().Text;
        NextToken();
    }
    return reference;
}

// Each join wraps the reference parsed so far, so "a JOIN b JOIN c" becomes join(join(a, b), c).
// JoinKind is 0 for CROSS, 1 inner, 2 LEFT, 3 RIGHT, 4 FULL.
void TZDBSQLSelect::ParseJoins(std::unique_ptr<TZDBTableReference>& reference) {
    for (;;) {
        bool natural = false;
        bool cross = false;
        uint8_t kind = 1; // inner
        bool sawWord = false;
        if (IsWord(rwCROSS)) {
            cross = true;
            sawWord = true;
            NextToken();
        } else if (IsWord(rwNATURAL)) {
            natural = true;
            sawWord = true;
            NextToken();
        }
        // OUTER is accepted only once, and only after LEFT, RIGHT or FULL; everywhere else it
        // fails with its own code.
        if (IsWord(rwOUTER)) Fail(30168, "Unexpected token '%s' found at line %d, column %d");
        // CROSS takes no further join-type word, while NATURAL may be followed by INNER, LEFT,
        // RIGHT or FULL.
        if (!cross) {
            if (IsWord(rwINNER)) {
                sawWord = true;
                NextToken();
                if (IsWord(rwOUTER))
                    Fail(30169, "Unexpected token '%s' found at line %d, column %d");
            } else if (IsWord(rwLEFT) || IsWord(rwRIGHT) || IsWord(rwFULL)) {
                kind = IsWord(rwLEFT) ? 2 : IsWord(rwRIGHT) ? 3 : 4;
                sawWord = true;
                NextToken();
                if (IsWord(rwOUTER)) NextToken();
                if (IsWord(rwOUTER))
                    Fail(30170, "Unexpected token '%s' found at line %d, column %d");
            }
        }
        // Without JOIN the join chain ends, but a join word that was already read must be followed
        // by JOIN.
        if (!IsWord(rwJOIN)) {
            if (sawWord) FailExpected(30175, "JOIN");
            return;
        }
        NextToken();
        if (IsWord(rwOUTER)) Fail(30171, "Unexpected token '%s' found at line %d, column %d");
        auto join = std::make_unique<TZDBTableReference>();
        join->Kind = trkJoin;
        join->Natural = natural;
        join->JoinKind = cross ? 0 : kind;
        join->Left = std::move(reference);
        // The right side is a primary, not a full reference, so the next join attaches to the
        // whole chain and not to this right side.
        join->Right = ParseTablePrimary(30176);
        // ON and USING are both optional; with neither, both On and UsingNames stay empty.
        if (IsWord(rwON)) {
            NextToken();
            join->On = ParseCondition();
        } else if (IsWord(rwUSING)) {
            NextToken();
            if (GetCurrentToken().TokenType != tktLeftParenthesis) FailExpected(30167, "(");
            NextToken();
            join->UsingNames = ParseNameList(30177);
            if (GetCurrentToken().TokenType != tktRightParenthesis) FailExpected(30172, ")");
            NextToken();
        }
        reference = std::move(join);
    }
}

std::unique_ptr<TZDBExpression> TZDBSQLSelect::ParseCondition() {
    auto condition = std::make_unique<TZDBExpression>();
    condition->InMemoryTables = Query() && Query()->InMemory();
    condition->ParseCondition(&nested_, Lexer());
    SyncToken();
    return condition;
}

// In "SELECT price AS p FROM t WHERE p > 5" the field p is renamed to price. Only aliases of plain
// columns are resolved, and a qualified reference must also match the item's table.
void TZDBSQLSelect::ResolveAliases(TZDBExpression* condition) const {
    if (!condition || !condition->Root()) return;
    ForEachField(*condition->Root(), [this](TZDBExprNodeField& field) {
        for (const TZDBSelectListItem& item : SelectList) {
            if (item.IsExpression || item.Star || item.Alias.empty()) continue;
            if (!SameName(item.Alias, field.FieldName())) continue;
            if (!field.TableName().empty() && !SameName(field.TableName(), item.TableName))
                continue;
            field.SetName(item.TableName, item.FieldName);
            // The first matching item wins, and the field's remaining items are not checked.
            return;
        }
    });
}

void TZDBSQLSelect::ResolveAliases(TZDBTableReference& reference) const {
    // Only joins hold ON conditions, so the recursion walks the join tree and stops at tables and
    // derived tables.
    if (reference.Kind != trkJoin) return;
    ResolveAliases(*reference.Left);
    ResolveAliases(*reference.Right);
    ResolveAliases(reference.On.get());
}
