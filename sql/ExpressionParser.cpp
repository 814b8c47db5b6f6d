// Conditions: OR, AND, NOT, truth tests, predicates, and the rewrites of comparisons.
#include "sql/ExpressionParser.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ValueConversion.h"
#include "platform/text/CodePage.h"
#include "sql/ExprNodeBoolean.h"
#include "sql/ExprNodeComparison.h"
#include "sql/ExprNodeConst.h"
#include "sql/ExprNodeField.h"
#include "sql/ExprNodeSubquery.h"
#include "sql/ExprQuery.h"
#include "sql/Lexer.h"

namespace {

constexpr int32_t kMaxDepth = 256;
// Operators that nest to the left (OR, "*", "/") make a tree as deep as their chain is long,
// and evaluating it recurses that deep.
constexpr int32_t kMaxChain = 4096;

constexpr const char* kBooleanExpected =
    "Boolean expression expected, but '%s' found at line %d, column %d";

bool IsTextOrDateType(uint8_t type) {
    return IsBaseTextType(type) || IsBaseDateTimeType(type);
}

TZDBExprNodeConst* AsConst(TZDBExprNode& node) {
    return dynamic_cast<TZDBExprNodeConst*>(&node);
}

bool IsField(TZDBExprNode& node) {
    return dynamic_cast<TZDBExprNodeField*>(&node) != nullptr;
}

} // namespace

TZDBExpressionParser::TDepth::TDepth(TZDBExpressionParser& parser) : parser_(parser) {
    if (++parser_.depth_ > kMaxDepth) {
        --parser_.depth_;
        parser_.Fail(30070, "Expression is nested too deeply at line %d, column %d");
    }
}

TZDBExpressionParser::TDepth::~TDepth() {
    --parser_.depth_;
}

TZDBExpressionParser::TZDBExpressionParser(TZDBLexer& lexer, IZDBExprQuery* query,
                                           const TZDBParserOptions& options)
    : lexer_(lexer), query_(query), options_(options) {
    lexer_.GetCurrentToken(token_);
}

// ---- tokens ----

int32_t TZDBExpressionParser::Save() const {
    return lexer_.GetPosition();
}

void TZDBExpressionParser::Restore(int32_t position) {
    lexer_.SetPosition(position, token_);
}

void TZDBExpressionParser::Next() {
    lexer_.GetNextToken(token_);
}

bool TZDBExpressionParser::IsWord(const char* text) const {
    return token_.TokenType == tktString && token_.Text == text;
}

bool TZDBExpressionParser::IsRW(int16_t word) const {
    return TZDBLexer::IsReservedWord(token_, word);
}

bool TZDBExpressionParser::IsOperatorToken() const {
    static const char* const operators[] = {"+",  "-", "*", "/",  "=",  "|",
                                            "||", "<", ">", "<=", ">=", "<>"};
    if (token_.TokenType != tktString) return false;
    for (const char* op : operators)
        if (token_.Text == op) return true;
    return false;
}

std::string TZDBExpressionParser::FoundText() const {
    return token_.TokenType == tktNone ? std::string() : token_.Text;
}

void TZDBExpressionParser::Fail(int32_t code, const char* format) const {
    throw EZDBException(code, format, {token_.LineNum, token_.ColumnNum});
}

void TZDBExpressionParser::Fail(int32_t code, const char* format, const std::string& a) const {
    throw EZDBException(code, format, {a, token_.LineNum, token_.ColumnNum});
}

void TZDBExpressionParser::Fail(int32_t code, const char* format, const std::string& a,
                                const std::string& b) const {
    throw EZDBException(code, format, {a, b, token_.LineNum, token_.ColumnNum});
}

void TZDBExpressionParser::Expect(bool matches, const char* expected) {
    if (!matches)
        Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d", expected,
             FoundText());
    Next();
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Expected(std::unique_ptr<TZDBExprNode> node,
                                                             int32_t code, const char* format) {
    if (!node) Fail(code, format, FoundText());
    return node;
}

void TZDBExpressionParser::ExpectWord(int16_t word) {
    Expect(IsRW(word), std::string(ReservedWordText(word)).c_str());
}

void TZDBExpressionParser::CheckChain(int32_t length) const {
    if (length >= kMaxChain) Fail(30070, "Expression is nested too deeply at line %d, column %d");
}

bool TZDBExpressionParser::Failed(TRule rule, int32_t position) const {
    return failed_.count({rule, position}) != 0;
}

void TZDBExpressionParser::MarkFailed(TRule rule, int32_t position) {
    failed_.insert({rule, position});
}

// ---- conditions ----

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Condition() {
    TDepth depth(*this);
    std::unique_ptr<TZDBExprNode> left = AndCondition();
    if (!left) return nullptr;
    for (int32_t chain = 0; IsRW(rwOR); ++chain) {
        CheckChain(chain);
        Next();
        std::unique_ptr<TZDBExprNode> right = Expected(AndCondition(), 30066, kBooleanExpected);
        auto node = std::make_unique<TZDBExprNodeBoolean>(eoOr);
        node->AddChild(std::move(left));
        node->AddChild(std::move(right));
        left = std::move(node);
    }
    return left;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::AndCondition() {
    std::unique_ptr<TZDBExprNode> first = NotCondition();
    if (!first || !IsRW(rwAND)) return first;
    auto node = std::make_unique<TZDBExprNodeBoolean>(eoAnd);
    node->AddChild(std::move(first));
    while (IsRW(rwAND)) {
        Next();
        std::unique_ptr<TZDBExprNode> next = Expected(NotCondition(), 30066, kBooleanExpected);
        node->AddChild(std::move(next));
    }
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::NotCondition() {
    if (!IsRW(rwNOT)) return TruthTest();
    const int32_t start = Save();
    Next();
    std::unique_ptr<TZDBExprNode> operand = TruthTest();
    if (!operand) {
        Restore(start);
        return nullptr;
    }
    auto node = std::make_unique<TZDBExprNodeBoolean>(eoNot);
    node->AddChild(std::move(operand));
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::TruthTest() {
    std::unique_ptr<TZDBExprNode> operand = PrimaryCondition();
    if (!operand || !IsRW(rwIS)) return operand;
    Next();
    bool negated = false;
    if (IsRW(rwNOT)) {
        negated = true;
        Next();
    }
    uint8_t op;
    if (IsRW(rwTRUE))
        op = negated ? eoNot : eoNone;
    else if (IsRW(rwFALSE))
        op = negated ? eoNone : eoNot;
    else if (IsRW(rwUNKNOWN))
        op = negated ? eoIsNotNull : eoIsNull;
    else
        Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d",
             "TRUE, FALSE or UNKNOWN", FoundText());
    Next();
    if (op == eoNone) return operand;
    auto node = std::make_unique<TZDBExprNodeBoolean>(op);
    node->AddChild(std::move(operand));
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::PrimaryCondition() {
    TDepth depth(*this);
    const int32_t start = Save();
    if (std::unique_ptr<TZDBExprNode> predicate = Predicate()) return predicate;
    Restore(start);
    if (token_.TokenType == tktLeftParenthesis) {
        Next();
        if (std::unique_ptr<TZDBExprNode> inner = Condition()) {
            // A condition that is not closed is an error, not a token to skip unseen.
            ExpectRightParenthesis();
            return inner;
        }
        Restore(start);
    }
    std::unique_ptr<TZDBExprNode> value = ValueOrSubquery(true);
    if (!value) Restore(start);
    return value;
}

uint8_t TZDBExpressionParser::ComparisonOperator() const {
    if (token_.TokenType != tktString) return eoNone;
    const std::string& t = token_.Text;
    if (t == "=") return eoEqual;
    if (t == "<>") return eoNotEqual;
    if (t == ">") return eoGreater;
    if (t == "<") return eoLess;
    if (t == ">=") return eoGreaterOrEqual;
    if (t == "<=") return eoLessOrEqual;
    return eoNone;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Predicate() {
    const int32_t start = Save();
    if (IsRW(rwTRUE) || IsRW(rwFALSE)) {
        const bool value = IsRW(rwTRUE);
        Next();
        return std::make_unique<TZDBExprNodeConst>(TZDBVariant::FromLogical(value));
    }
    if (token_.TokenType == tktParameter && token_.ParamValue &&
        token_.ParamValue->DataType() == bftLogical) {
        TZDBVariant value = *token_.ParamValue;
        Next();
        return std::make_unique<TZDBExprNodeConst>(std::move(value));
    }
    if (IsRW(rwEXISTS)) return Exists();
    // Every other predicate starts with the same operand: it is parsed once.
    std::unique_ptr<TZDBExprNode> left = ValueOrSubquery(false);
    if (!left) {
        Restore(start);
        return nullptr;
    }
    std::unique_ptr<TZDBExprNode> predicate = PredicateAfter(std::move(left));
    if (!predicate) Restore(start);
    return predicate;
}

std::unique_ptr<TZDBExprNode>
TZDBExpressionParser::PredicateAfter(std::unique_ptr<TZDBExprNode> left) {
    if (const uint8_t op = ComparisonOperator(); op != eoNone) {
        Next();
        if (IsRW(rwALL) || IsRW(rwANY) || IsRW(rwSOME)) {
            const uint8_t quantifier = IsRW(rwALL) ? zqAll : zqAny;
            Next();
            if (!AtSubquery()) return nullptr;
            std::unique_ptr<TZDBExprNode> rows = Subquery(true, false);
            auto node = std::make_unique<TZDBExprNodeComparison>(
                op, std::move(left), std::move(rows), options_.StrictNullCompare, quantifier);
            node->CaseInsensitive = options_.CaseInsensitive;
            return node;
        }
        std::unique_ptr<TZDBExprNode> right = ValueOrSubquery(true);
        if (!right) return nullptr;
        return MakeComparison(op, std::move(left), std::move(right));
    }
    bool negated = false;
    if (IsRW(rwNOT)) {
        negated = true;
        Next();
    }
    if (IsRW(rwLIKE)) return Like(std::move(left), negated);
    if (IsRW(rwBETWEEN)) {
        Next();
        std::unique_ptr<TZDBExprNode> low = ValueOrSubquery(true);
        if (!low || !IsRW(rwAND)) return nullptr;
        Next();
        std::unique_ptr<TZDBExprNode> high = ValueOrSubquery(true);
        if (!high) return nullptr;
        auto node = std::make_unique<TZDBExprNodeBoolean>(negated ? eoNotBetween : eoBetween);
        node->AddChild(std::move(left));
        node->AddChild(std::move(low));
        node->AddChild(std::move(high));
        return node;
    }
    if (IsRW(rwIN)) return InList(std::move(left), negated);
    if (!negated && IsRW(rwIS)) {
        const int32_t is = Save();
        Next();
        bool notNull = false;
        if (IsRW(rwNOT)) {
            notNull = true;
            Next();
        }
        if (!IsRW(rwNULL)) {
            Restore(is); // IS TRUE and the like belong to the truth test
            return nullptr;
        }
        Next();
        auto node = std::make_unique<TZDBExprNodeBoolean>(notNull ? eoIsNotNull : eoIsNull);
        node->AddChild(std::move(left));
        return node;
    }
    return nullptr;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Like(std::unique_ptr<TZDBExprNode> value,
                                                         bool negated) {
    Next();
    std::unique_ptr<TZDBExprNode> pattern = ValueOrSubquery(true);
    if (!pattern) return nullptr;
    std::string escape;
    bool hasEscape = false;
    if (IsRW(rwESCAPE)) {
        Next();
        if (token_.TokenType == tktQuotedString) {
            escape = token_.Text;
        } else if (token_.TokenType == tktParameter && token_.ParamValue &&
                   !token_.ParamValue->IsNull()) {
            escape = token_.ParamValue->AsString();
        }
        size_t characters = 0;
        try {
            characters = Utf8ToWide(escape).size();
        } catch (const ECodePageError&) {
            // not a character at all
        }
        if (characters != 1)
            Fail(20294,
                 "Invalid escape character length (should be a single character) at line %d, "
                 "column %d");
        hasEscape = true;
        Next();
    }
    // A constant pattern whose only wildcard is a final "%" is a prefix comparison.
    if (!hasEscape) {
        if (TZDBExprNodeConst* constant = AsConst(*pattern);
            constant && constant->Value().IsText() && !constant->Value().IsWideText()) {
            const std::string text = constant->Value().AsAnsiString();
            if (text.size() >= 2 && text.find('%') == text.size() - 1 &&
                text.find('_') == std::string::npos) {
                TZDBVariant prefix = MakeAnsiText(bftString, text.substr(0, text.size() - 1));
                auto node = std::make_unique<TZDBExprNodeComparison>(
                    negated ? eoNotEqual : eoEqual, std::move(value),
                    std::make_unique<TZDBExprNodeConst>(std::move(prefix)), false);
                node->PartialCompare = true;
                node->CaseInsensitive = options_.CaseInsensitive;
                return node;
            }
        }
    }
    auto node = std::make_unique<TZDBExprNodeBoolean>(negated ? eoNotLike : eoLike);
    node->AddChild(std::move(value));
    node->AddChild(std::move(pattern));
    node->Escape = escape;
    node->CaseInsensitive = options_.CaseInsensitive;
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::InList(std::unique_ptr<TZDBExprNode> value,
                                                           bool negated) {
    Next();
    auto node = std::make_unique<TZDBExprNodeBoolean>(negated ? eoNotIn : eoIn);
    node->AddChild(std::move(value));
    if (AtSubquery()) {
        node->AddChild(Subquery(true, false));
        return node;
    }
    if (token_.TokenType != tktLeftParenthesis) return nullptr;
    Next();
    for (;;) {
        std::unique_ptr<TZDBExprNode> item = ValueExpression();
        if (!item) return nullptr;
        node->AddChild(std::move(item));
        if (token_.TokenType != tktComma) break;
        Next();
    }
    if (token_.TokenType != tktRightParenthesis) return nullptr;
    Next();
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Exists() {
    Next();
    int32_t parentheses = 0;
    while (token_.TokenType == tktLeftParenthesis) {
        ++parentheses;
        Next();
    }
    if (parentheses == 0 || !IsRW(rwSELECT))
        Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d", "(SELECT",
             FoundText());
    if (!query_)
        Fail(30498, "A subquery needs a statement, but none is given at line %d, column %d");
    auto node = std::make_unique<TZDBExprNodeBoolean>(eoExists);
    node->AddChild(
        std::make_unique<TZDBExprNodeSubquery>(query_->ParseNested(lexer_), false, false));
    lexer_.GetCurrentToken(token_);
    for (int32_t i = 0; i < parentheses; ++i) {
        if (token_.TokenType != tktRightParenthesis)
            Fail(30492, "Missing symbol ')' at line %d, column %d");
        Next();
    }
    return node;
}

// ---- comparisons ----

std::unique_ptr<TZDBExprNode>
TZDBExpressionParser::MakeComparison(uint8_t op, std::unique_ptr<TZDBExprNode> left,
                                     std::unique_ptr<TZDBExprNode> right) {
    // A constant on the left goes to the right, so that prefix lengths come from it.
    if (AsConst(*left) && !AsConst(*right)) {
        std::swap(left, right);
        op = MirroredComparison(op);
    }
    TZDBExprNodeConst* constant = AsConst(*right);
    const bool fieldSide = IsField(*left);
    if (constant && fieldSide && constant->Value().IsNull() &&
        IsTextOrDateType(constant->Value().DataType()) && (op == eoEqual || op == eoNotEqual)) {
        auto node = std::make_unique<TZDBExprNodeBoolean>(op == eoEqual ? eoIsNull : eoIsNotNull);
        node->AddChild(std::move(left));
        return node;
    }
    bool partial = false;
    if (options_.PartialCompare && constant && constant->Value().IsText()) {
        std::u16string text = constant->Value().AsWideString();
        if (!text.empty() && text.back() == u'*') {
            text.pop_back();
            TZDBVariant cut =
                constant->Value().IsWideText()
                    ? TZDBVariant::FromWideString(text)
                    : MakeAnsiText(bftString, constant->Value().AsAnsiString().substr(
                                                  0, constant->Value().AsAnsiString().size() - 1));
            constant->SetValue(std::move(cut));
            partial = true;
        }
    }
    const bool strict =
        !(fieldSide && constant &&
          (constant->Value().IsNull() || IsTextOrDateType(constant->Value().DataType())));
    auto node =
        std::make_unique<TZDBExprNodeComparison>(op, std::move(left), std::move(right), strict);
    node->PartialCompare = partial;
    node->CaseInsensitive = options_.CaseInsensitive;
    return node;
}
