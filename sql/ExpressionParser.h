#pragma once
// TZDBExpressionParser: the recursive-descent parser of conditions and value expressions, with
// backtracking: each alternative is tried from a saved token position and, when it does not
// match, the position is restored and the next one is tried. Only a construct that committed
// itself (a keyword that can start nothing else followed by a wrong token) raises an error;
// messages end with the current token's line and column.
//
// Backtracking is kept polynomial: a rule that failed at a position is not tried there again,
// and a primary that an enclosing rule gave up is kept for the next rule that asks for it at
// the same position. Nesting is limited, so hostile texts give an error rather than a crash.
#include "sql/ExprNode.h"
#include "sql/Token.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

class TDateFormater;
class TZDBLexer;
class IZDBExprQuery;

struct TZDBParserOptions {
    bool CaseInsensitive = false;
    bool PartialCompare = false;
    bool StrictNullCompare = true;
    bool InMemoryTables = false;
};

class TZDBExpressionParser {
public:
    TZDBExpressionParser(TZDBLexer& lexer, IZDBExprQuery* query, const TZDBParserOptions& options);

    std::unique_ptr<TZDBExprNode> Condition();
    std::unique_ptr<TZDBExprNode> ValueExpression();
    std::unique_ptr<TZDBExprNode> Subquery(bool oneColumn, bool oneRow);

    // The token the parser stands on (kind tktNone past the end, with the last position).
    const TToken& Token() const { return token_; }
    [[noreturn]] void Fail(int32_t code, const char* format) const;
    [[noreturn]] void Fail(int32_t code, const char* format, const std::string& a) const;
    [[noreturn]] void Fail(int32_t code, const char* format, const std::string& a,
                           const std::string& b) const;
    std::string FoundText() const;

    // Builds a comparison with the rewrites of comparisons written in text.
    std::unique_ptr<TZDBExprNode> MakeComparison(uint8_t op, std::unique_ptr<TZDBExprNode> left,
                                                 std::unique_ptr<TZDBExprNode> right);

private:
    enum TRule : uint8_t { ruNumeric, ruValue, ruPrimary, ruStringExpression };
    // Counts the nesting of the rules that recurse; too deep raises (30070).
    class TDepth {
    public:
        explicit TDepth(TZDBExpressionParser& parser);
        ~TDepth();

    private:
        TZDBExpressionParser& parser_;
    };

    // Token walking.
    int32_t Save() const;
    void Restore(int32_t position);
    void Next();
    bool IsWord(const char* text) const;
    bool IsRW(int16_t word) const;
    bool IsOperatorToken() const;
    void Expect(bool matches, const char* expected);
    void ExpectWord(int16_t word);
    void ExpectRightParenthesis() { Expect(token_.TokenType == tktRightParenthesis, ")"); }
    void ExpectLeftParenthesis() { Expect(token_.TokenType == tktLeftParenthesis, "("); }
    // Raises 30070 when a left-nested chain of operators gets too long.
    void CheckChain(int32_t length) const;
    bool Failed(TRule rule, int32_t position) const;
    void MarkFailed(TRule rule, int32_t position);

    // Conditions.
    std::unique_ptr<TZDBExprNode> AndCondition();
    std::unique_ptr<TZDBExprNode> NotCondition();
    std::unique_ptr<TZDBExprNode> TruthTest();
    std::unique_ptr<TZDBExprNode> PrimaryCondition();
    std::unique_ptr<TZDBExprNode> Predicate();
    std::unique_ptr<TZDBExprNode> PredicateAfter(std::unique_ptr<TZDBExprNode> left);
    std::unique_ptr<TZDBExprNode> Like(std::unique_ptr<TZDBExprNode> value, bool negated);
    std::unique_ptr<TZDBExprNode> InList(std::unique_ptr<TZDBExprNode> value, bool negated);
    std::unique_ptr<TZDBExprNode> Exists();
    uint8_t ComparisonOperator() const;

    // Values.
    std::unique_ptr<TZDBExprNode> ValueOrSubquery(bool oneRow);
    bool AtSubquery() const;
    std::unique_ptr<TZDBExprNode> NumericExpression();
    std::unique_ptr<TZDBExprNode> Term();
    std::unique_ptr<TZDBExprNode> SignedFactor();
    std::unique_ptr<TZDBExprNode> Factor();
    std::unique_ptr<TZDBExprNode> Primary();
    std::unique_ptr<TZDBExprNode> ParsePrimary();
    std::unique_ptr<TZDBExprNode> Literal();
    std::unique_ptr<TZDBExprNode> DateLiteral();
    std::unique_ptr<TZDBExprNode> FieldReference();
    std::unique_ptr<TZDBExprNode> Aggregate();
    std::unique_ptr<TZDBExprNode> Coalesce();
    std::unique_ptr<TZDBExprNode> Case();
    std::unique_ptr<TZDBExprNode> Cast();
    std::unique_ptr<TZDBExprNode> NumericFunction();
    std::unique_ptr<TZDBExprNode> StringExpression();
    std::unique_ptr<TZDBExprNode> StringTerm();
    std::unique_ptr<TZDBExprNode> StringFunction();
    std::unique_ptr<TZDBExprNode> DateExpression();
    // An argument that must be there: "Argument expected for function '%s' at line %d,
    // column %d".
    std::unique_ptr<TZDBExprNode> Required(std::unique_ptr<TZDBExprNode> node,
                                           const char* function);
    // A node that must be there, else the error `code` whose message names the token found.
    std::unique_ptr<TZDBExprNode> Expected(std::unique_ptr<TZDBExprNode> node, int32_t code,
                                           const char* format);
    // A string expression that must be there (20278).
    std::unique_ptr<TZDBExprNode> StringArgument(const char* function);
    // A quoted date pattern that must be there (20284).
    std::unique_ptr<TDateFormater> DateFormatArgument();

    // The first term of a rule of the shape "term (operator term)*" at the current position;
    // null when there is none, and the rule is remembered as failed at that position.
    using TParse = std::unique_ptr<TZDBExprNode> (TZDBExpressionParser::*)();
    std::unique_ptr<TZDBExprNode> FirstTerm(TRule rule, TParse term);
    // The term after the operator token the parser stands on; null, with the operator not
    // taken, when none follows.
    std::unique_ptr<TZDBExprNode> TermAfterOperator(TParse term);

    TZDBLexer& lexer_;
    IZDBExprQuery* query_;
    TZDBParserOptions options_;
    TToken token_;
    int32_t depth_ = 0;
    std::set<std::pair<uint8_t, int32_t>> failed_;
    // Primaries parsed and then given up by an enclosing rule: position -> node and end.
    std::map<int32_t, std::pair<std::unique_ptr<TZDBExprNode>, int32_t>> keptPrimaries_;
};
