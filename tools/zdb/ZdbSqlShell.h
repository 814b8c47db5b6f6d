#pragma once
// TZdbSqlShell: the `zdb sql` shell in the manner of the sqlite3 shell. Statements come from a
// text (-c), or line by line from a file or the terminal: a statement ends with ";" at the end
// of a line, and one text may hold several statements. Lines starting with "." are shell
// commands (.mode, .headers, .tables, .schema, .read, .timer, .quit, .help). An error prints
// "zdb: <message>" on the error stream; reading from a terminal goes on after it, a text or a
// file stops at it.
#include "tools/zdb/ZdbSqlOutput.h"

#include <istream>
#include <ostream>
#include <string>

class TZdbSqlShell {
public:
    TZdbSqlShell(TZdbSqlSession& session, std::ostream& out, std::ostream& err);

    // Runs one text (a shell command when it starts with "."); false after an error.
    bool RunText(const std::string& text);
    // Reads statements and commands until the end of the input or .quit. Interactive: prompts
    // and goes on after errors; otherwise stops at the first error. False after an error.
    bool RunLines(std::istream& in, bool interactive);

private:
    bool RunSql(const std::string& sql);
    bool RunCommand(const std::string& line);
    bool Fail(const std::string& message);

    TZdbSqlSession& session_;
    std::ostream& out_;
    std::ostream& err_;
    TZdbSqlMode mode_ = TZdbSqlMode::Table;
    bool headers_ = true;
    bool timer_ = false;
    bool quit_ = false;
    int readDepth_ = 0;
};
