// The statement parser on arbitrary bytes: every statement of a text parses into a command or
// ends in an engine error; never a crash, a hang, a sanitizer report or another exception.
// Parsing only: no statement runs, no file is opened. The first input byte chooses whether the
// text gets parameters; the rest is the text.
#include "engine/base/ZDBException.h"
#include "engine/values/ZDBSQLParams.h"
#include "sql/Lexer.h"
#include "sql/SQLCommand.h"
#include "sql/SQLProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    TZDBSQLParams params;
    params.AddParam().Name = "n";
    params.Items(0).SetAsInteger(3);
    params.AddParam().Name = "t";
    params.Items(1).SetAsString("\"other.zdb\".items");
    try {
        TZDBLexer lexer(text, (data[0] & 1) ? &params : nullptr);
        while (lexer.NextCommand()) {
            try {
                TZDBLocalSQLProcessor::ParseStatement(lexer, nullptr);
            } catch (const EZDBException&) {
                // A bad statement; the next one is parsed all the same.
            }
        }
    } catch (const EZDBException&) {
        // The lexer's own errors.
    } catch (const std::exception& e) {
        std::fprintf(stderr, "not an engine error: %s\n", e.what());
        std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
