#include "sql/SQLScanner.h"

#include "engine/base/ZDBException.h"
#include "engine/values/ZDBSQLParams.h"
#include "engine/values/ZDBVariant.h"
#include "platform/text/CodePage.h"

#include <string>

namespace {

constexpr int32_t kMissingParenthesis = 30059;
constexpr int32_t kUnexpectedParenthesis = 30060;
constexpr int32_t kUnterminatedString = 30061;
constexpr int32_t kInvalidNumericSymbol = 30062;
constexpr int32_t kParameterNotFound = 30358;

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
bool IsNonAscii(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

// Characters that end an open word or number and start a token of their own.
bool IsDelimiter(char c) {
    switch (c) {
    case '>':
    case '<':
    case '=':
    case '(':
    case ')':
    case ',':
    case '/':
    case '*':
    case ':':
    case '?':
    case '|':
        return true;
    default:
        return false;
    }
}

// The token's own copy of a parameter's value: the caller may change its list afterwards.
std::shared_ptr<const TZDBVariant> CopyParamValue(const TZDBSQLParam& param) {
    return std::make_shared<const TZDBVariant>(static_cast<const TZDBVariant&>(param));
}

// The character at index with the continuation bytes that belong to it, for messages.
std::string CharacterAt(std::string_view text, size_t index) {
    size_t end = index + 1;
    while (end < text.size() && IsContinuationByte(text[end]))
        ++end;
    return std::string(text.substr(index, end - index));
}

} // namespace

TSQLScanner::TSQLScanner(std::string_view text, const TZDBSQLParams* params)
    : text_(text), params_(params) {}

std::vector<TSQLCommand> TSQLScanner::Scan() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == ';') {
            EndToken();
            EndStatement();
        } else if (c == '-' && At(pos_ + 1) == '-') {
            EndToken();
            SkipLineComment();
            continue;
        } else if (c == '/' && At(pos_ + 1) == '*') {
            EndToken();
            SkipBlockComment();
            continue;
        } else if (IsWhiteSpace(c)) {
            EndToken();
        } else if (!tokenOpen_ || StartsNewToken(c)) {
            EndToken();
            StartToken(c); // moves past what it takes
            continue;
        } else {
            AppendToOpenToken(c);
        }
        Step();
    }
    EndToken();
    EndStatement();
    return std::move(commands_);
}

void TSQLScanner::Step() {
    char c = text_[pos_++];
    if (c == '\n') {
        ++line_;
        column_ = 1;
    } else if (c != '\r' && !(IsContinuationByte(c) && pos_ >= 2 && IsNonAscii(text_[pos_ - 2]))) {
        ++column_;
    }
}

bool TSQLScanner::StartsNewToken(char c) {
    if (IsDelimiter(c)) return true;
    // Only words, numbers and dots stay open.
    const TToken& open = OpenToken();
    if (open.TokenType == tktDot) return !IsDigit(c);
    if (open.TokenType == tktInt) {
        // An exponent's sign belongs to the number: 1e+5 is one token, 1+2 three.
        char previous = open.Text.back();
        return (c == '+' || c == '-') && previous != 'E' && previous != 'e';
    }
    return c == '.' || c == '+' || c == '-';
}

void TSQLScanner::AppendToOpenToken(char c) {
    TToken& open = OpenToken();
    if (open.TokenType == tktInt && !IsDigit(c) && c != '.' && c != 'E' && c != 'e' && c != '+' &&
        c != '-') {
        throw EZDBException(kInvalidNumericSymbol,
                            "Invalid numeric symbol '%s' at line %d, column %d",
                            {CharacterAt(text_, pos_), line_, column_});
    }
    if (open.TokenType == tktDot && IsDigit(c)) open.TokenType = tktInt; // ".5"
    open.Text += c;
}

void TSQLScanner::StartToken(char c) {
    if (!statementOpen_) {
        commands_.emplace_back();
        statementOpen_ = true;
    }
    TToken& token = commands_.back().Tokens.emplace_back();
    token.LineNum = line_;
    token.ColumnNum = column_;
    tokenOpen_ = true;
    openTokenBackquoted_ = false;

    char next = At(pos_ + 1);
    switch (c) {
    case '\'':
    case '"':
        return ReadQuoted(tktQuotedString, 1, c, false);
    case '[':
        return ReadQuoted(tktBracketedString, 1, ']', false);
    case '`':
        return ReadQuoted(tktString, 1, '`', true);
    case ':':
        if (next == '\'' || next == '"' || next == '[') {
            token.Text = ":"; // a parameter with a quoted name
            return ReadQuoted(tktString, 2, next == '[' ? ']' : next, false);
        }
        break;
    case '(':
        ++depth_;
        lastLeftParenthesis_ = Here();
        return CompleteAtOnce(tktLeftParenthesis, 1);
    case ')':
        --depth_;
        lastRightParenthesis_ = Here();
        return CompleteAtOnce(tktRightParenthesis, 1);
    case ',':
        return CompleteAtOnce(tktComma, 1);
    case '-':
    case '+':
    case '*':
    case '/':
    case '=':
        return CompleteAtOnce(tktString, 1);
    case '|':
        return CompleteAtOnce(tktString, next == '|' ? 2 : 1);
    case '<':
        return CompleteAtOnce(tktString, next == '=' || next == '>' ? 2 : 1);
    case '>':
        return CompleteAtOnce(tktString, next == '=' ? 2 : 1);
    default:
        break;
    }
    // A token that stays open: a number, a dot (which a digit turns into a number), or a word.
    token.TokenType = IsDigit(c) ? tktInt : c == '.' ? tktDot : tktString;
    token.Text += c;
    Step();
}

void TSQLScanner::CompleteAtOnce(TTokenType type, size_t length) {
    TToken& token = OpenToken();
    token.TokenType = type;
    token.Text.assign(text_.substr(pos_, length));
    for (size_t i = 0; i < length; ++i)
        Step();
    EndToken();
}

void TSQLScanner::ReadQuoted(TTokenType type, size_t openLength, char close, bool backquoted) {
    TToken& token = OpenToken();
    token.TokenType = type;
    openTokenBackquoted_ = backquoted;
    lastQuoteStart_ = Here();
    quoteUnterminated_ = true;
    for (size_t i = 0; i < openLength; ++i)
        Step();

    std::string& content = token.Text;
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (backquoted && c == '\\' && pos_ + 1 < text_.size()) {
            Step();
            content += text_[pos_];
            Step();
        } else if (c == close && At(pos_ + 1) == close) {
            content += close; // a doubled closing character stands for itself
            Step();
            Step();
        } else if (c == close) {
            Step();
            quoteUnterminated_ = false;
            EndToken();
            return;
        } else {
            content += c;
            Step();
        }
    }
    // The text ended inside the quotes: the statement's end reports it. The token is left
    // unbound, so a quoted parameter name cut short is not looked up.
    tokenOpen_ = false;
}

void TSQLScanner::EndToken() {
    if (!tokenOpen_) return;
    tokenOpen_ = false;
    TToken& token = OpenToken();
    if (token.TokenType == tktInt) {
        if (token.Text.find_first_of(".Ee") != std::string::npos) token.TokenType = tktFloat;
        return;
    }
    if (token.TokenType != tktString) return;
    // A backquoted identifier is a name whatever it spells: never a parameter, and when it
    // spells a reserved word it is classified as one without its number, which the parsers
    // accept as a name.
    if (!openTokenBackquoted_ && !token.Text.empty() && token.Text[0] == ':')
        return BindNamedParameter(token);
    if (!openTokenBackquoted_ && !token.Text.empty() && token.Text[0] == '?')
        return BindPositionalParameter(token);
    int16_t word = FindReservedWord(token.Text);
    if (word != rwNone) {
        token.TokenType = tktReservedWord;
        token.ReservedWord = openTokenBackquoted_ ? int16_t{rwNone} : word;
    }
}

void TSQLScanner::BindNamedParameter(TToken& token) {
    std::string name = token.Text.substr(1);
    const TZDBSQLParam* param = nullptr;
    try {
        param = params_ ? params_->FindParam(name) : nullptr;
    } catch (const ECodePageError&) {
        // A name that is not valid text names no parameter.
    }
    if (!param)
        throw EZDBException(kParameterNotFound, "Value for parameter '%s' not found", {name});
    token.TokenType = tktParameter;
    token.Text = std::move(name);
    token.ParamValue = CopyParamValue(*param);
}

void TSQLScanner::BindPositionalParameter(TToken& token) {
    int32_t index = positionalCount_++;
    std::string name = "Param" + std::to_string(positionalCount_);
    const TZDBSQLParam* param =
        params_ && index < params_->Count() ? &params_->Items(index) : nullptr;
    if (!param)
        throw EZDBException(kParameterNotFound, "Value for parameter '%s' not found", {name});
    token.TokenType = tktParameter;
    token.Text = std::move(name);
    token.ParamValue = CopyParamValue(*param);
}

void TSQLScanner::EndStatement() {
    if (!statementOpen_) return;
    statementOpen_ = false;
    // Only the net depth counts: ")(" passes.
    if (depth_ > 0)
        throw EZDBException(kMissingParenthesis, "Missing symbol ')' at line %d, column %d",
                            {lastLeftParenthesis_.Line, lastLeftParenthesis_.Column});
    if (depth_ < 0)
        throw EZDBException(kUnexpectedParenthesis,
                            "Unexpected symbol ')' found at line %d, column %d",
                            {lastRightParenthesis_.Line, lastRightParenthesis_.Column});
    if (quoteUnterminated_)
        throw EZDBException(kUnterminatedString, "Unterminated string at line %d, column %d",
                            {lastQuoteStart_.Line, lastQuoteStart_.Column});
}

void TSQLScanner::SkipLineComment() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) {
        pos_ = text_.size();
        return;
    }
    pos_ = end + 1;
    ++line_;
    column_ = 1;
}

void TSQLScanner::SkipBlockComment() {
    Step();
    Step();
    while (pos_ < text_.size()) {
        if (text_[pos_] == '*' && At(pos_ + 1) == '/') {
            Step();
            Step();
            return;
        }
        Step();
    }
    // Never closed: the comment runs to the end of the text, which is no error.
}
