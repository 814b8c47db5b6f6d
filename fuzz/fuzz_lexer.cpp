// The SQL lexer on arbitrary bytes: any text ends in statements of well-formed tokens or in one
// of the lexer's engine errors, never in a crash, a hang, a sanitizer report or another exception.
// The first input byte picks the parameters bound (none, or a named and a positional one), the
// rest is the text.
#include "engine/base/ZDBException.h"
#include "engine/values/ZDBSQLParams.h"
#include "sql/Lexer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsLexerError(int32_t code) {
    return code == 30059 || code == 30060 || code == 30061 || code == 30062 || code == 30358;
}

// The invariants the parsers rely on, then a walk of every statement as they walk it.
void CheckLexer(TZDBLexer& lexer) {
    for (int32_t c = 0; c < lexer.CommandCount(); ++c) {
        const TSQLCommand& command = lexer.Commands(c);
        Check(command.TokenCount() > 0);
        std::tuple<int32_t, int32_t> previous{0, 0};
        for (const TToken& token : command.Tokens) {
            Check(token.TokenType >= tktString && token.TokenType <= tktDot);
            const std::tuple<int32_t, int32_t> here{token.LineNum, token.ColumnNum};
            Check(token.LineNum >= 1 && token.ColumnNum >= 1 && previous < here);
            previous = here;
            Check((token.TokenType == tktParameter) == (token.ParamValue != nullptr));
            Check(token.ReservedWord == rwNone || token.TokenType == tktReservedWord);
        }
    }
    TToken token;
    while (lexer.NextCommand()) {
        int32_t steps = 0;
        while (lexer.GetNextToken(token))
            Check(++steps <= lexer.Commands(lexer.CurrentCommand()).TokenCount());
        lexer.SetPosition(0, token);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TZDBSQLParams params;
    if (data[0] & 1) {
        params.AddParam().Name = "a";
        params.AddParam().SetAsInteger(3);
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        TZDBLexer lexer(text, &params);
        CheckLexer(lexer);
    } catch (const EZDBException& e) {
        Check(IsLexerError(e.NativeError()));
    }
    return 0;
}
