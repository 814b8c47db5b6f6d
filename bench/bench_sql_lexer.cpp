// The lexer's cost grows with the text: the time for a text of N tokens against ten times the
// time for a text of N/10 tokens. A lexer that is linear prints a ratio near 1; anything that
// rescans the text or copies its statements per token shows as a ratio well above 1.
//   RESULT lexer_linear ours=<ms for N tokens> ref=<10 x ms for N/10 tokens> unit=ms
#include "BenchReport.h"

#include "engine/values/ZDBSQLParams.h"
#include "sql/Lexer.h"

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <string>
#include <time.h>

namespace {

// One statement of every kind of token: words, reserved words, operators, numbers, both quotes,
// bracketed and backquoted names, parameters, a comment and punctuation.
constexpr const char* kStatement =
    "SELECT k.cislo, [jmeno], `grafika` FROM kvitems k WHERE k.grafika = \"Tile\" AND "
    "(k.cislo >= 1.5e+2 OR k.jmeno <> 'it''s') AND k.id = :id AND k.typ = ? "
    "/* comment */ ORDER BY cislo -- end\n;";

// Whole statements up to the number of tokens asked for.
std::string TextOf(int tokens, int tokensPerStatement) {
    std::string text;
    for (int n = 0; n < tokens; n += tokensPerStatement)
        text += kStatement;
    return text;
}

// The processor time of this thread, in milliseconds: what the lexer itself spends, without the
// time other programs of a busy machine take from it.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The best of several runs, in milliseconds: the least disturbed by the rest of the machine.
double BestTime(const std::string& text, const TZDBSQLParams& params, int runs) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        double start = ThreadMilliseconds();
        TZDBLexer lexer(text, &params);
        double end = ThreadMilliseconds();
        if (lexer.CommandCount() == 0) std::abort();
        best = std::min(best, end - start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the heap: otherwise the large text pays for fresh pages from the
    // kernel on every run while the small one reuses warm ones, which measures the kernel.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    const int large = bench::Quick(argc, argv) ? 10000 : 100000;
    const int small = large / 10;

    // Positional parameters are counted over the whole text: one value per statement.
    TZDBSQLParams params;
    params.AddParam().Name = "id";
    params.Items(0).SetAsInteger(42);
    const int perStatement = TZDBLexer(kStatement, &params).Commands(0).TokenCount();
    for (int n = 0; n < large / perStatement + 1; ++n)
        params.AddParam().SetAsString("Art");

    std::string largeText = TextOf(large, perStatement);
    std::string smallText = TextOf(small, perStatement);
    std::printf("SQL lexer: %d tokens (%zu bytes) against 10 x %d tokens; best of 7 runs each, "
                "thread CPU time, warm heap\n",
                large, largeText.size(), small);

    BestTime(smallText, params, 2); // warm the allocator and caches
    double ours = BestTime(largeText, params, 7);
    double ref = 10 * BestTime(smallText, params, 7);
    std::printf("%.1f tokens per microsecond\n", large / (ours * 1000));
    bench::Report("lexer_linear", ours, ref, "ms");
    return 0;
}
