#pragma once
// Helpers for the lexer tests: a compact text form of a lexer's statements, and the error a text
// raises.
#include "engine/base/ZDBException.h"
#include "sql/Lexer.h"

#include <string>

// One token as "<kind>:<text>", with the reserved-word number after "r": w word or operator,
// q string literal, b bracketed identifier, i integer, f float, r<n> reserved word, p parameter,
// and the punctuation kinds as their own character.
inline std::string DescribeToken(const TToken& token) {
    switch (token.TokenType) {
    case tktString:
        return "w:" + token.Text;
    case tktQuotedString:
        return "q:" + token.Text;
    case tktBracketedString:
        return "b:" + token.Text;
    case tktInt:
        return "i:" + token.Text;
    case tktFloat:
        return "f:" + token.Text;
    case tktReservedWord:
        return "r" + std::to_string(token.ReservedWord) + ":" + token.Text;
    case tktParameter:
        return "p:" + token.Text;
    case tktLeftParenthesis:
    case tktRightParenthesis:
    case tktComma:
    case tktDot:
        return token.Text;
    default:
        return "none:" + token.Text;
    }
}

// Tokens separated by " ", statements by " ; ".
inline std::string DescribeLexer(const TZDBLexer& lexer) {
    std::string out;
    for (int32_t i = 0; i < lexer.CommandCount(); ++i) {
        if (i > 0) out += " ; ";
        const TSQLCommand& command = lexer.Commands(i);
        for (int32_t t = 0; t < command.TokenCount(); ++t) {
            if (t > 0) out += " ";
            out += DescribeToken(command.Tokens[static_cast<size_t>(t)]);
        }
    }
    return out;
}

struct TLexResult {
    std::string Tokens;  // DescribeLexer, when the text scanned
    std::string Message; // the error's message, when it did not
    int32_t Code = 0;
};

inline TLexResult Lex(const std::string& sql, const TZDBSQLParams* params = nullptr) {
    TLexResult result;
    try {
        result.Tokens = DescribeLexer(TZDBLexer(sql, params));
    } catch (const EZDBException& e) {
        result.Message = e.Message();
        result.Code = e.NativeError();
    }
    return result;
}
