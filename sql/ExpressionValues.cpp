// Value expressions: numbers, texts, dates, field references, functions, aggregates, CASE,
// COALESCE, CAST and subqueries.
#include "sql/ExpressionParser.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/values/ValueConversion.h"
#include "platform/text/CodePage.h"
#include "sql/ExprNodeAggregated.h"
#include "sql/ExprNodeArithmetic.h"
#include "sql/ExprNodeBlob.h"
#include "sql/ExprNodeCase.h"
#include "sql/ExprNodeCast.h"
#include "sql/ExprNodeConst.h"
#include "sql/ExprNodeDateFunction.h"
#include "sql/ExprNodeField.h"
#include "sql/ExprNodeStringFunction.h"
#include "sql/ExprNodeSubquery.h"
#include "sql/ExprNodeSystem.h"
#include "sql/ExprQuery.h"
#include "sql/Lexer.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace {

// Any node that is not a constant counts as numeric, since a field, aggregate or subquery may
// yield a number. A constant counts only when it is non-null and numeric or logical, so a quoted
// text, a date literal or a NULL fails the numeric rule and is left for the string and date rules.
bool IsNumericConst(TZDBExprNode& node) {
    auto* constant = dynamic_cast<TZDBExprNodeConst*>(&node);
    return !constant ||
           (!constant->Value().IsNull() &&
            (constant->Value().IsNumeric() || constant->Value().DataType() == bftLogical));
}

// Decides what may be subtracted from a string-rule result. A date function other than TOSTRING
// and EXTRACT counts as a date, as does a date-time constant; a field never does.
bool IsDateNode(TZDBExprNode& node) {
    if (auto* date = dynamic_cast<TZDBExprNodeDateFunction*>(&node))
        return date->Operator != eoToString && date->Operator != eoExtract;
    auto* constant = dynamic_cast<TZDBExprNodeConst*>(&node);
    return constant && constant->Value().IsDateTime();
}

// Digits in groups of the given widths, each group ended by one non-digit character, the text
// ending after the last group.
bool ReadGroups(const std::string& text, const std::vector<int>& widths, std::vector<int>& out) {
    // Example: widths {2, 2, 2} on "08:15:00" give {8, 15, 0}. "8:15:00" fails because the first
    // group needs two digits, and "08:15:00x" fails on the trailing character.
    size_t at = 0;
    out.clear();
    for (size_t g = 0; g < widths.size(); ++g) {
        int value = 0;
        for (int i = 0; i < widths[g]; ++i, ++at) {
            if (at >= text.size() || text[at] < '0' || text[at] > '9') return false;
            value = value * 10 + (text[at] - '0');
        }
        out.push_back(value);
        if (g + 1 < widths.size()) {
            // Any single non-digit is accepted as the separator, so "08.15.00" reads the same as
            // "08:15:00". A digit where a separator should be means the group was too long.
            if (at >= text.size() || (text[at] >= '0' && text[at] <= '9')) return false;
            ++at;
        }
    }
    return at == text.size();
}

// The code-page form is tried first, and only when it throws is the text kept as a wide string.
// Text that is not valid UTF-8 ends in error 30071.
TZDBVariant TextConstant(const std::string& utf8) {
    try {
        return TZDBVariant::FromString(utf8);
    } catch (const Exception&) {
        // Characters the code page cannot hold: the literal stays a wide text.
    }
    try {
        return TZDBVariant::FromWideString(Utf8ToWide(utf8));
    } catch (const Exception&) {
        throw EZDBException("Text literal is not valid UTF-8", 30071);
    }
}

} // namespace

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Required(std::unique_ptr<TZDBExprNode> node,
                                                             const char* function) {
    // Only the function name is passed; the line and column placeholders of the message are left
    // to Fail.
    if (!node) Fail(20277, "Argument expected for function '%s' at line %d, column %d", function);
    return node;
}

// Failures are remembered per rule and start token, so when backtracking asks for the same rule at
// the same position again it returns null at once instead of reparsing. The position is not
// restored here on failure; the term methods restore it themselves.
std::unique_ptr<TZDBExprNode> TZDBExpressionParser::FirstTerm(TRule rule, TParse term) {
    const int32_t start = Save();
    if (Failed(rule, start)) return nullptr;
    std::unique_ptr<TZDBExprNode> first = (this->*term)();
    if (!first) MarkFailed(rule, start);
    return first;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::TermAfterOperator(TParse term) {
    const int32_t beforeOperator = Save();
    Next();
    std::unique_ptr<TZDBExprNode> node = (this->*term)();
    // Restoring to before the operator leaves the operator unread, so the caller's loop stops and
    // an enclosing rule can still use it.
    if (!node) Restore(beforeOperator);
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::StringArgument(const char* function) {
    std::unique_ptr<TZDBExprNode> argument = StringExpression();
    if (!argument)
        Fail(20278,
             "String argument expected for function '%s', but '%s' found at line %d, column %d",
             function, FoundText());
    return argument;
}

std::unique_ptr<TDateFormater> TZDBExpressionParser::DateFormatArgument() {
    // Only a quoted string literal is accepted, so the format is fixed when the statement is
    // parsed. A parameter or an expression here is error 20284.
    if (token_.TokenType != tktQuotedString)
        Fail(20284, "Const DateFormat string expected, but '%s' found at line %d, column %d",
             FoundText());
    auto format = std::make_unique<TDateFormater>(token_.Text);
    Next();
    return format;
}

// ---- value expressions ----

bool TZDBExpressionParser::AtSubquery() const {
    // A local copy of the token walks over any run of opening parentheses, then is checked for
    // SELECT. At least one parenthesis is required, so a bare SELECT is not a subquery. The lexer
    // position is always put back and token_ is never touched, which is why this const method may
    // move the lexer through const_cast.
    const int32_t start = Save();
    TToken token = token_;
    bool opened = false;
    int32_t at = start;
    while (token.TokenType == tktLeftParenthesis) {
        opened = true;
        const_cast<TZDBLexer&>(lexer_).SetPosition(++at, token);
    }
    const bool found = opened && TZDBLexer::IsReservedWord(token, rwSELECT);
    const_cast<TZDBLexer&>(lexer_).SetPosition(start);
    return found;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Subquery(bool oneColumn, bool oneRow) {
    int32_t parentheses = 0;
    // Example: "((SELECT a FROM t))" counts two parentheses here. The nested statement is parsed
    // from SELECT on, and two tokens after it are stepped over below.
    while (token_.TokenType == tktLeftParenthesis) {
        ++parentheses;
        Next();
    }
    if (!query_)
        Fail(30498, "A subquery needs a statement, but none is given at line %d, column %d");
    auto node =
        std::make_unique<TZDBExprNodeSubquery>(query_->ParseNested(lexer_), oneColumn, oneRow);
    // token_ is reloaded because ParseNested moved the shared lexer without updating this parser's
    // current token.
    lexer_.GetCurrentToken(token_);
    for (int32_t i = 0; i < parentheses; ++i)
        Next();
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::ValueOrSubquery(bool oneRow) {
    // Serves the arguments of COALESCE, CASE and CAST. A bare NULL becomes a null integer
    // constant. A parameter bound to NULL keeps its declared type, or integer when that type is
    // unknown; Literal refuses null parameters, so they are accepted only through this method.
    if (AtSubquery()) return Subquery(true, oneRow);
    if (IsRW(rwNULL)) {
        Next();
        return std::make_unique<TZDBExprNodeConst>(TZDBVariant(bftInteger));
    }
    if (token_.TokenType == tktParameter && token_.ParamValue && token_.ParamValue->IsNull()) {
        const uint8_t type = token_.ParamValue->DataType() == bftUnknown
                                 ? uint8_t{bftInteger}
                                 : token_.ParamValue->DataType();
        Next();
        return std::make_unique<TZDBExprNodeConst>(TZDBVariant(type));
    }
    return ValueExpression();
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::ValueExpression() {
    TDepth depth(*this);
    const int32_t start = Save();
    if (Failed(ruValue, start)) return nullptr;
    // The numeric rule is tried first. A field or other non-constant at the start is taken as
    // numeric, so "a - 1" never reaches the date difference below.
    if (std::unique_ptr<TZDBExprNode> numeric = NumericExpression()) return numeric;
    Restore(start);
    // A date difference, a date expression and a string expression all start with a string
    // expression (which takes date expressions as terms): it is parsed once.
    if (std::unique_ptr<TZDBExprNode> text = StringExpression()) {
        if (!IsWord("-")) return text;
        // Example: "CURRENT_DATE - 7" fails the numeric rule and parses CURRENT_DATE as the text.
        // Since that is a date node, the subtrahend may be any value, giving Add(CURRENT_DATE,
        // Negate(7)). When the text is not a date node, only a date expression may follow the
        // minus.
        const int32_t afterText = Save();
        Next();
        std::unique_ptr<TZDBExprNode> subtrahend =
            IsDateNode(*text) ? ValueExpression() : DateExpression();
        if (!subtrahend) {
            // Without a subtrahend the minus is put back unread, and the text alone is the result.
            Restore(afterText);
            return text;
        }
        // Subtraction is built as the addition of a negation, the same shape NumericExpression
        // builds.
        auto negation = std::make_unique<TZDBExprNodeArithmetic>(eoNegate);
        negation->AddChild(std::move(subtrahend));
        auto sum = std::make_unique<TZDBExprNodeArithmetic>(eoAdd);
        sum->AddChild(std::move(text));
        sum->AddChild(std::move(negation));
        return sum;
    }
    Restore(start);
    // TRUE and FALSE are read only here, after the numeric and string rules have failed on them.
    if (IsRW(rwTRUE) || IsRW(rwFALSE)) {
        const bool value = IsRW(rwTRUE);
        Next();
        return std::make_unique<TZDBExprNodeConst>(TZDBVariant::FromLogical(value));
    }
    if (IsRW(rwNULL)) {
        Next();
        return std::make_unique<TZDBExprNodeConst>(TZDBVariant(bftInteger));
    }
    if (IsRW(rwMIMETOBIN)) {
        Next();
        ExpectLeftParenthesis();
        // The argument must itself be a quoted string literal, not an expression; its text goes to
        // the blob node as it stands.
        if (token_.TokenType != tktQuotedString)
            Fail(20278,
                 "String argument expected for function '%s', but '%s' found at line %d, "
                 "column %d",
                 "MIMETOBIN", FoundText());
        auto node = std::make_unique<TZDBExprNodeBlob>(token_.Text);
        Next();
        ExpectRightParenthesis();
        return node;
    }
    // Marking the failure makes any later attempt at this start position return null at once
    // through Failed.
    MarkFailed(ruValue, start);
    return nullptr;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::NumericExpression() {
    const int32_t start = Save();
    std::unique_ptr<TZDBExprNode> first = FirstTerm(ruNumeric, &TZDBExpressionParser::Term);
    if (!first) return nullptr;
    std::unique_ptr<TZDBExprNodeArithmetic> sum;
    // A run of "+" and "-" builds one flat eoAdd node, not nested pairs: "a - b + c" gives Add(a,
    // Negate(b), c). A single term with no operator is returned as it is.
    while (IsWord("+") || IsWord("-")) {
        const bool minus = IsWord("-");
        std::unique_ptr<TZDBExprNode> term = TermAfterOperator(&TZDBExpressionParser::Term);
        // If no term follows the operator, the loop ends with the operator still unread.
        if (!term) break;
        if (!sum) {
            sum = std::make_unique<TZDBExprNodeArithmetic>(eoAdd);
            sum->AddChild(std::move(first));
        }
        if (minus) {
            auto negation = std::make_unique<TZDBExprNodeArithmetic>(eoNegate);
            negation->AddChild(std::move(term));
            term = std::move(negation);
        }
        sum->AddChild(std::move(term));
    }
    // Followed by "||" the text is a string expression.
    if (IsWord("||")) {
        // The whole numeric parse is discarded and marked failed, so "1 || 'x'" is read again from
        // its start by the string rule.
        MarkFailed(ruNumeric, start);
        return nullptr;
    }
    if (sum) return sum;
    return first;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Term() {
    std::unique_ptr<TZDBExprNode> left = SignedFactor();
    if (!left) return nullptr;
    // Operators group left to right: "a * b / c" becomes Divide(Multiply(a, b), c). CheckChain
    // receives the number of operators already read in this chain.
    for (int32_t chain = 0; IsWord("*") || IsWord("/"); ++chain) {
        CheckChain(chain);
        const uint8_t op = IsWord("*") ? eoMultiply : eoDivide;
        std::unique_ptr<TZDBExprNode> right =
            TermAfterOperator(&TZDBExpressionParser::SignedFactor);
        if (!right) break;
        auto node = std::make_unique<TZDBExprNodeArithmetic>(op);
        node->AddChild(std::move(left));
        node->AddChild(std::move(right));
        left = std::move(node);
    }
    return left;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::SignedFactor() {
    const int32_t start = Save();
    const bool minus = IsWord("-");
    // A leading "+" is consumed and dropped, while a "-" wraps the factor in a negation.
    if (minus || IsWord("+")) Next();
    std::unique_ptr<TZDBExprNode> factor = Factor();
    if (!factor) {
        // Restoring to the start leaves the sign unread when no factor follows it.
        Restore(start);
        return nullptr;
    }
    if (!minus) return factor;
    auto negation = std::make_unique<TZDBExprNodeArithmetic>(eoNegate);
    negation->AddChild(std::move(factor));
    return negation;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Factor() {
    const int32_t start = Save();
    if (std::unique_ptr<TZDBExprNode> primary = Primary()) {
        if (IsNumericConst(*primary)) return primary;
        // Kept for the string and date rules, which read the same text next.
        keptPrimaries_[start] = {std::move(primary), Save()};
        // The entry is keyed by the start token and holds the end position. Primary can then hand
        // back the same node and jump past it without parsing the literal or converting its text
        // again.
        Restore(start);
        return nullptr;
    }
    Restore(start);
    // Numeric functions are tried only after Primary has failed, from the same start.
    std::unique_ptr<TZDBExprNode> function = NumericFunction();
    if (!function) Restore(start);
    return function;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Primary() {
    const int32_t start = Save();
    // A node kept by Factor is handed out once: its entry is erased and the position jumps to
    // where that literal ended.
    if (auto kept = keptPrimaries_.find(start); kept != keptPrimaries_.end()) {
        std::unique_ptr<TZDBExprNode> node = std::move(kept->second.first);
        const int32_t end = kept->second.second;
        keptPrimaries_.erase(kept);
        Restore(end);
        return node;
    }
    if (Failed(ruPrimary, start)) return nullptr;
    std::unique_ptr<TZDBExprNode> node = ParsePrimary();
    if (!node) {
        Restore(start);
        MarkFailed(ruPrimary, start);
    }
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::ParsePrimary() {
    TDepth depth(*this);
    const int32_t start = Save();
    if (std::unique_ptr<TZDBExprNode> literal = Literal()) return literal;
    Restore(start);
    if (std::unique_ptr<TZDBExprNode> field = FieldReference()) return field;
    Restore(start);
    if (std::unique_ptr<TZDBExprNode> aggregate = Aggregate()) return aggregate;
    Restore(start);
    // The subquery test comes before the parenthesis branch, so "(SELECT" is not taken as a
    // parenthesized value.
    if (AtSubquery()) return Subquery(true, true);
    if (IsRW(rwCOALESCE)) return Coalesce();
    if (IsRW(rwCASE)) return Case();
    if (token_.TokenType == tktLeftParenthesis) {
        Next();
        std::unique_ptr<TZDBExprNode> inner = ValueExpression();
        if (inner && token_.TokenType == tktRightParenthesis) {
            Next();
            return inner;
        }
        // An inner value not followed by ")" puts the position back. The text then falls through
        // to the CAST test, which fails on "(", so the primary fails.
        Restore(start);
    }
    if (IsRW(rwCAST)) return Cast();
    return nullptr;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Literal() {
    if (token_.TokenType == tktInt) {
        int64_t number = 0;
        const char* begin = token_.Text.data();
        const char* end = begin + token_.Text.size();
        const auto [stop, error] = std::from_chars(begin, end, number);
        TZDBVariant value;
        // Example: "123" becomes a 32-bit integer. "2147483647" falls outside the strict bounds
        // and becomes a Largeint. "99999999999999999999" overflows int64, so from_chars reports an
        // error and the value is read as a double.
        if (error != std::errc() || stop != end)
            value = TZDBVariant::FromDouble(std::strtod(token_.Text.c_str(), nullptr));
        else if (number < 2147483647 && number > -2147483647)
            value = TZDBVariant::FromInteger(static_cast<int32_t>(number));
        else
            value = TZDBVariant::FromLargeint(number);
        Next();
        return std::make_unique<TZDBExprNodeConst>(std::move(value));
    }
    if (token_.TokenType == tktFloat) {
        TZDBVariant value = TZDBVariant::FromDouble(std::strtod(token_.Text.c_str(), nullptr));
        Next();
        return std::make_unique<TZDBExprNodeConst>(std::move(value));
    }
    // A non-null parameter of a numeric, text, blob or byte kind becomes a constant holding a copy
    // of its value. Other kinds, such as date-time, give null here so that DateExpression can take
    // them.
    if (token_.TokenType == tktParameter && token_.ParamValue && !token_.ParamValue->IsNull()) {
        const TZDBVariant& param = *token_.ParamValue;
        if (param.IsNumeric() || param.IsText() || param.IsBlob() || param.DataType() == bftBytes ||
            param.DataType() == bftVarBytes) {
            TZDBVariant value = param;
            Next();
            return std::make_unique<TZDBExprNodeConst>(std::move(value));
        }
        return nullptr;
    }
    if (token_.TokenType == tktQuotedString) {
        TZDBVariant value = TextConstant(token_.Text);
        Next();
        return std::make_unique<TZDBExprNodeConst>(std::move(value));
    }
    if (IsRW(rwDATE) || IsRW(rwTIME) || IsRW(rwTIMESTAMP)) return DateLiteral();
    return nullptr;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::DateLiteral() {
    // When the word is neither DATE nor TIME, it is TIMESTAMP.
    const bool date = IsRW(rwDATE), time = IsRW(rwTIME);
    const int32_t start = Save();
    Next();
    if (token_.TokenType != tktQuotedString) {
        // DATE and TIME alone may be names of something else.
        if (token_.TokenType == tktNone || token_.TokenType == tktComma ||
            token_.TokenType == tktRightParenthesis || IsOperatorToken()) {
            Restore(start);
            return nullptr;
        }
        // Any other token after the keyword is an error. DATE gives 20283, TIME gives 20285, and
        // TIMESTAMP gives 20287 while sharing the time message.
        if (date)
            Fail(20283,
                 "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d",
                 FoundText());
        Fail(time ? 20285 : 20287,
             "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d",
             FoundText());
    }
    std::vector<int> parts;
    // Example: TIME '08:15:00' reads widths {2, 2, 2} into parts {8, 15, 0}. A TIMESTAMP text
    // needs six groups, with the date groups first.
    const char* form = date ? "YYYY-MM-DD" : time ? "HH:MM:SS" : "YYYY-MM-DD HH:MM:SS";
    const std::vector<int> widths = date   ? std::vector<int>{4, 2, 2}
                                    : time ? std::vector<int>{2, 2, 2}
                                           : std::vector<int>{4, 2, 2, 2, 2, 2};
    if (!ReadGroups(token_.Text, widths, parts))
        Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d", form, FoundText());
    TZDBVariant value;
    TDateTime day = 0, clock = 0;
    // TryEncodeDate also checks ranges, so a month of 13 fails even when the digit groups are well
    // formed. A TIME literal skips this check and keeps day 0.
    const bool validDay = time || TryEncodeDate(parts[0], parts[1], parts[2], day);
    // Index of the hour group: 3 for TIMESTAMP, after year, month and day, and 0 for TIME. For
    // DATE it goes unused, since validClock is already true.
    const size_t t = date ? 0 : time ? 0 : 3;
    // The milliseconds are always 0, as the literal form has no fraction.
    const bool validClock = date || TryEncodeTime(parts[t], parts[t + 1], parts[t + 2], 0, clock);
    if (!validDay || !validClock)
        Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d", form, FoundText());
    if (date) {
        value.Clear(bftDate);
        value.SetAsDate(day);
    } else if (time) {
        value.Clear(bftTime);
        value.SetAsTime(clock);
    } else {
        value.Clear(bftDateTime);
        // The timestamp is the sum of the encoded day and the time of day.
        value.SetAsDateTime(day + clock);
    }
    Next();
    return std::make_unique<TZDBExprNodeConst>(std::move(value));
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::FieldReference() {
    // A name is a plain word that is neither an operator nor empty, a bracketed name, or a
    // reserved-word token with no reserved-word code.
    auto isName = [this] {
        return (token_.TokenType == tktString && !IsOperatorToken() && !token_.Text.empty()) ||
               token_.TokenType == tktBracketedString ||
               (token_.TokenType == tktReservedWord && token_.ReservedWord == rwNone);
    };
    if (!isName()) return nullptr;
    std::string first = token_.Text;
    TToken after;
    lexer_.LookAhead(after);
    // A name followed by "(" is a function call, so it is left to the function rules.
    if (after.TokenType == tktLeftParenthesis) return nullptr;
    Next();
    // "a" gives a field with an empty table part, and "t.a" gives table "t" and field "a".
    if (token_.TokenType != tktDot) return std::make_unique<TZDBExprNodeField>("", first);
    const int32_t dot = Save();
    Next();
    if (!isName()) {
        // When no name follows a dot, the dot is put back and the first name alone is the field.
        Restore(dot);
        return std::make_unique<TZDBExprNodeField>("", first);
    }
    std::string second = token_.Text;
    Next();
    return std::make_unique<TZDBExprNodeField>(std::move(first), std::move(second));
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Aggregate() {
    uint8_t op;
    if (IsRW(rwCOUNT))
        op = eoCount;
    else if (IsRW(rwAVG))
        op = eoAvg;
    else if (IsRW(rwMAX))
        op = eoMax;
    else if (IsRW(rwMIN))
        op = eoMin;
    else if (IsRW(rwSUM))
        op = eoSum;
    else
        return nullptr;
    // The operator name is kept only for the error message from Required.
    const std::string name = ExprOperatorName(op);
    Next();
    bool distinct = false;
    if (IsRW(rwDISTINCT)) {
        distinct = true;
        Next();
    }
    ExpectLeftParenthesis();
    // DISTINCT may also stand inside the parentheses, as standard SQL writes it.
    if (!distinct && IsRW(rwDISTINCT)) {
        distinct = true;
        Next();
    }
    // COUNT(*) becomes eoCountAll and never carries DISTINCT. With DISTINCT, the "*" goes to
    // ValueExpression like any other argument.
    if (op == eoCount && !distinct && IsWord("*")) {
        Next();
        ExpectRightParenthesis();
        return std::make_unique<TZDBExprNodeAggregated>(eoCountAll, false);
    }
    auto node = std::make_unique<TZDBExprNodeAggregated>(op, distinct);
    node->AddChild(Required(ValueExpression(), name.c_str()));
    ExpectRightParenthesis();
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Coalesce() {
    Next();
    ExpectLeftParenthesis();
    // COALESCE is built as a case node flagged IsCoalesce, whose children are the arguments in
    // order.
    auto node = std::make_unique<TZDBExprNodeCase>();
    node->IsCoalesce = true;
    for (;;) {
        std::unique_ptr<TZDBExprNode> argument = ValueOrSubquery(true);
        // Arguments are read while commas follow. An argument that fails to parse ends the list,
        // and an empty list is error 20276.
        if (!argument) break;
        node->AddChild(std::move(argument));
        if (token_.TokenType != tktComma) break;
        Next();
    }
    if (node->ChildCount() == 0) Fail(20276, "COALESCE arguments are missed at line %d, column %d");
    ExpectRightParenthesis();
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Case() {
    Next();
    // Children are laid out as the optional input first, then one WHEN/THEN pair per WhenCount,
    // then the optional ELSE result. "CASE x WHEN 1 THEN 'a' ELSE 'b' END" gives children x, 1,
    // 'a', 'b' with HasInput set, WhenCount 1 and HasElse set.
    auto node = std::make_unique<TZDBExprNodeCase>();
    // Without an input expression each WHEN takes a search condition; with one, each WHEN takes a
    // value.
    if (!IsRW(rwWHEN)) {
        node->AddChild(Expected(ValueOrSubquery(true), 20279,
                                "Input expression for CASE function expected, but '%s' found "
                                "at line %d, column %d"));
        node->HasInput = true;
    }
    ExpectWord(rwWHEN);
    for (;;) {
        node->AddChild(node->HasInput
                           ? Expected(ValueOrSubquery(true), 20280,
                                      "When Expression for CASE function expected, but '%s' "
                                      "found at line %d, column %d")
                           : Expected(Condition(), 20281,
                                      "Search Condition for CASE function expected, but '%s' "
                                      "found at line %d, column %d"));
        ExpectWord(rwTHEN);
        node->AddChild(Required(ValueOrSubquery(true), "CASE"));
        ++node->WhenCount;
        if (!IsRW(rwWHEN)) break;
        Next();
    }
    if (IsRW(rwELSE)) {
        Next();
        node->AddChild(Expected(ValueOrSubquery(true), 20282,
                                "'Else Result Expression' for CASE function expected, but '%s' "
                                "found at line %d, column %d"));
        node->HasElse = true;
    }
    ExpectWord(rwEND);
    return node;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::Cast() {
    Next();
    ExpectLeftParenthesis();
    std::unique_ptr<TZDBExprNode> value = Required(ValueOrSubquery(true), "CAST");
    // The type may be preceded by AS, by a comma or by nothing.
    if (IsRW(rwAS) || token_.TokenType == tktComma) Next();
    // The type is looked up by the token's text. At the end of the statement it stays 0, which
    // means unknown.
    const uint8_t type = token_.TokenType == tktNone ? 0 : AdvancedTypeByName(FoundText());
    // Unknown names, types with no base type and blob types are refused with error 30077. It is
    // thrown here rather than through Fail, so the message carries no line or column.
    if (type == 0 || AdvancedToBaseType(type) == 0 || IsAdvancedBlobType(type))
        throw EZDBException(30077, "Cannot convert an expression to specified type: '%s'",
                            {type == 0 ? std::string("Unknown") : AdvancedTypeName(type)});
    Next();
    int32_t size = 0;
    // An optional "(n)" sets the size, so "(20)" gives 20; without it the size stays 0.
    if (token_.TokenType == tktLeftParenthesis) {
        Next();
        if (token_.TokenType != tktInt)
            Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d", "size",
                 FoundText());
        size = std::atoi(token_.Text.c_str());
        Next();
        ExpectRightParenthesis();
    }
    ExpectRightParenthesis();
    return std::make_unique<TZDBExprNodeCast>(std::move(value), type, size);
}

// ---- functions ----

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::NumericFunction() {
    if (IsRW(rwPOS) || IsRW(rwPOSITION)) {
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeStringFunction>(eoPos);
        node->AddChild(Required(StringExpression(), "POS"));
        // The two strings may be separated by a comma or by IN.
        Expect(token_.TokenType == tktComma || IsRW(rwIN), ",");
        node->AddChild(Required(StringExpression(), "POS"));
        ExpectRightParenthesis();
        return node;
    }
    if (IsRW(rwEXTRACT)) {
        Next();
        ExpectLeftParenthesis();
        // ExtractPart is the index into this table, from 0 for YEAR to 5 for SECOND.
        static const int16_t parts[] = {rwYEAR, rwMONTH, rwDAY, rwHOUR, rwMINUTE, rwSECOND};
        auto node = std::make_unique<TZDBExprNodeDateFunction>(eoExtract);
        bool found = false;
        for (uint8_t i = 0; i < 6 && !found; ++i)
            if (IsRW(parts[i])) {
                node->ExtractPart = i;
                found = true;
            }
        Expect(found, "YEAR, MONTH, DAY, HOUR, MINUTE or SECOND");
        ExpectWord(rwFROM);
        // The argument is a single primary, not a whole expression, so arithmetic inside EXTRACT
        // needs its own parentheses.
        node->AddChild(Required(Primary(), "EXTRACT"));
        ExpectRightParenthesis();
        return node;
    }
    if (IsRW(rwLENGTH)) {
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeStringFunction>(eoLength);
        node->AddChild(Required(StringExpression(), "LENGTH"));
        ExpectRightParenthesis();
        return node;
    }
    if (IsRW(rwLASTAUTOINC)) {
        Next();
        ExpectLeftParenthesis();
        // The table and field names are taken as raw token text, whatever kind of token it is.
        const std::string table = FoundText();
        Next();
        // MEMORY after the table name overrides the default taken from the options.
        bool inMemory = options_.InMemoryTables;
        if (IsRW(rwMEMORY)) {
            inMemory = true;
            Next();
        }
        Expect(token_.TokenType == tktComma, ",");
        const std::string field = FoundText();
        Next();
        ExpectRightParenthesis();
        if (!query_)
            Fail(30498, "LASTAUTOINC needs a statement, but none is given at line %d, column %d");
        auto node = std::make_unique<TZDBExprNodeSystem>(eoLastAutoInc);
        // The auto-increment table is opened through query_ while the statement is being parsed.
        node->Table = query_->OpenLastAutoInc(table, inMemory, field);
        return node;
    }
    // ROWNUM takes no parentheses.
    if (IsRW(rwROWNUM)) {
        Next();
        return std::make_unique<TZDBExprNodeSystem>(eoRowNum);
    }
    static const int16_t words[] = {rwABS, rwACOS,  rwASIN, rwATAN,  rwCEIL, rwCOS, rwEXP, rwFLOOR,
                                    rwLOG, rwPOWER, rwRAND, rwROUND, rwSIGN, rwSIN, rwSQR, rwSQRT};
    for (uint8_t i = 0; i < std::size(words); ++i) {
        if (!IsRW(words[i])) continue;
        // The operator is eoAbs plus the word's index, so this table must follow the order of the
        // operator codes from eoAbs. FLOOR, at index 7, becomes eoAbs + 7.
        const uint8_t op = static_cast<uint8_t>(eoAbs + i);
        const std::string name = ExprOperatorName(op);
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeArithmetic>(op);
        node->AddChild(Required(NumericExpression(), name.c_str()));
        // POWER needs exactly two arguments, and a missing comma is error 20286.
        if (op == eoPower) {
            if (token_.TokenType != tktComma)
                Fail(20286, "comma (\",\") expected but not found at line %d, column %d");
            Next();
            node->AddChild(Required(NumericExpression(), name.c_str()));
        } else if (op == eoRound && token_.TokenType == tktComma) {
            Next();
            node->AddChild(Required(NumericExpression(), name.c_str()));
            if (token_.TokenType == tktComma) {
                Next();
                if (!(token_.TokenType == tktReservedWord && token_.ReservedWord >= rwHALFEVEN &&
                      token_.ReservedWord <= rwRNDUP))
                    Fail(30065, "Token '%s' expected, but '%s' found at line %d, column %d",
                         "HALFEVEN, HALFPOS, HALFNEG, HALFDOWN, HALFUP, RNDNEG, RNDPOS, RNDDOWN "
                         "or RNDUP",
                         FoundText());
                // RoundMode is the word's offset from HALFEVEN, so HALFEVEN gives 0. The range
                // test above accepts every reserved-word code between HALFEVEN and RNDUP.
                node->RoundMode = static_cast<uint8_t>(token_.ReservedWord - rwHALFEVEN);
                Next();
            }
        }
        ExpectRightParenthesis();
        return node;
    }
    return nullptr;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::StringExpression() {
    std::unique_ptr<TZDBExprNode> first =
        FirstTerm(ruStringExpression, &TZDBExpressionParser::StringTerm);
    if (!first) return nullptr;
    std::unique_ptr<TZDBExprNode> concat;
    // "+" concatenates here as well as "||", so "'a' + 'b'", which the numeric rule refuses,
    // becomes one concat node. A chain builds one flat node holding all its terms.
    while (IsWord("||") || IsWord("+")) {
        std::unique_ptr<TZDBExprNode> term = TermAfterOperator(&TZDBExpressionParser::StringTerm);
        if (!term) break;
        if (!concat) {
            concat = std::make_unique<TZDBExprNodeStringFunction>(eoConcat);
            concat->AddChild(std::move(first));
        }
        concat->AddChild(std::move(term));
    }
    return concat ? std::move(concat) : std::move(first);
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::StringTerm() {
    const int32_t start = Save();
    // Primary comes first and may return a literal the numeric rule kept; string functions and
    // then date expressions follow.
    if (std::unique_ptr<TZDBExprNode> primary = Primary()) return primary;
    Restore(start);
    if (std::unique_ptr<TZDBExprNode> function = StringFunction()) return function;
    Restore(start);
    std::unique_ptr<TZDBExprNode> date = DateExpression();
    if (!date) Restore(start);
    return date;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::StringFunction() {
    static const int16_t words[] = {rwUPPER, rwLOWER, rwTRIM, rwLTRIM, rwRTRIM};
    for (uint8_t i = 0; i < std::size(words); ++i) {
        if (!IsRW(words[i])) continue;
        // As in the numeric table, the operator is eoUpper plus the index, so the word order must
        // follow the operator codes.
        const uint8_t op = static_cast<uint8_t>(eoUpper + i);
        const std::string name = ExprOperatorName(op);
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeStringFunction>(op);
        node->AddChild(StringArgument(name.c_str()));
        ExpectRightParenthesis();
        return node;
    }
    if (IsRW(rwSUBSTRING)) {
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeStringFunction>(eoSubstring);
        node->AddChild(StringArgument("SUBSTRING"));
        // SUBSTRING accepts both "s, start, length" and "s FROM start FOR length", and the length
        // is optional.
        Expect(token_.TokenType == tktComma || IsRW(rwFROM), ",");
        node->AddChild(Required(NumericExpression(), "SUBSTRING"));
        if (token_.TokenType == tktComma || IsRW(rwFOR)) {
            Next();
            node->AddChild(Required(NumericExpression(), "SUBSTRING"));
        }
        ExpectRightParenthesis();
        return node;
    }
    if (IsRW(rwTOSTRING)) {
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeDateFunction>(eoToString);
        node->AddChild(Required(ValueExpression(), "TOSTRING"));
        // TOSTRING takes any value, then a comma or FROM, then a quoted format.
        Expect(token_.TokenType == tktComma || IsRW(rwFROM), ",");
        node->Format = DateFormatArgument();
        ExpectRightParenthesis();
        return node;
    }
    return nullptr;
}

std::unique_ptr<TZDBExprNode> TZDBExpressionParser::DateExpression() {
    // SYSDATE, NOW and CURRENT_TIMESTAMP all give the same node.
    if (IsRW(rwSYSDATE) || IsRW(rwNOW) || IsRW(rwCURRENT_TIMESTAMP)) {
        Next();
        return std::make_unique<TZDBExprNodeDateFunction>(eoCurrentTimestamp);
    }
    if (IsRW(rwCURRENT_TIME)) {
        Next();
        return std::make_unique<TZDBExprNodeDateFunction>(eoCurrentTime);
    }
    if (IsRW(rwCURRENT_DATE)) {
        Next();
        return std::make_unique<TZDBExprNodeDateFunction>(eoCurrentDate);
    }
    if (IsRW(rwTODATE)) {
        Next();
        ExpectLeftParenthesis();
        auto node = std::make_unique<TZDBExprNodeDateFunction>(eoToDate);
        node->AddChild(Required(StringExpression(), "TODATE"));
        // TODATE accepts only a comma before the format, unlike TOSTRING, which also takes FROM.
        Expect(token_.TokenType == tktComma, ",");
        node->Format = DateFormatArgument();
        ExpectRightParenthesis();
        return node;
    }
    // A non-null date-time parameter becomes a constant here, since Literal refuses such
    // parameters.
    if (token_.TokenType == tktParameter && token_.ParamValue && !token_.ParamValue->IsNull() &&
        token_.ParamValue->IsDateTime()) {
        TZDBVariant value = *token_.ParamValue;
        Next();
        return std::make_unique<TZDBExprNodeConst>(std::move(value));
    }
    return nullptr;
}
