/*
 * Runs SQL texts and dot commands on a session, printing results to one stream and errors to
 * another. RunLines gathers lines into a pending statement until a line ends with ";", sends a "."
 * line to RunCommand only while nothing is pending, and gives each whole statement to RunSql;
 * RunText sends one whole text the same way. Output mode, headers, timer, the quit flag and the
 * .read depth are kept across calls, and .read runs a file through RunLines again, not
 * interactively.
 */
#include "tools/zdb/ZdbSqlShell.h"

#include "engine/base/ZDBException.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

// .read may nest, but not without end (a file that reads itself).
constexpr int MaxReadDepth = 16;

// Text of only whitespace gives an empty string.
std::string TrimRight(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Splits on whitespace with no quoting, so a file name holding spaces becomes several words.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

} // namespace

TZdbSqlShell::TZdbSqlShell(TZdbSqlSession& session, std::ostream& out, std::ostream& err)
    : session_(session), out_(out), err_(err) {}

// The output is flushed first so the message comes after what was already printed; it always
// returns false, so callers can return Fail(...).
bool TZdbSqlShell::Fail(const std::string& message) {
    out_.flush();
    err_ << "zdb: " << message << '\n';
    err_.flush();
    return false;
}

// Whitespace before the "." is allowed; the command text starts at the dot.
bool TZdbSqlShell::RunText(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && text[start] == '.') return RunCommand(text.substr(start));
    return RunSql(text);
}

bool TZdbSqlShell::RunSql(const std::string& sql) {
    // The measured time includes printing the rows.
    const auto started = std::chrono::steady_clock::now();
    try {
        const TZdbSqlResult result = session_.Run(sql);
        if (result.HasRows) ZdbSqlPrint(out_, result, mode_, headers_);
    } catch (const std::exception& e) {
        // On an error the time is not printed.
        return Fail(e.what());
    }
    if (timer_) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char text[48];
        std::snprintf(text, sizeof text, "Run Time: real %.3f\n", seconds);
        out_ << text;
    }
    out_.flush();
    return true;
}

bool TZdbSqlShell::RunCommand(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    // Callers pass only text that starts with ".", so words holds at least one entry.
    const std::string& name = words[0];
    auto onOff = [&](bool& flag) {
        if (words.size() != 2 || (words[1] != "on" && words[1] != "off"))
            return Fail("usage: " + name + " on|off");
        flag = words[1] == "on";
        return true;
    };
    if (name == ".quit" || name == ".exit") {
        quit_ = true;
        return true;
    }
    if (name == ".headers") return onOff(headers_);
    if (name == ".timer") return onOff(timer_);
    if (name == ".mode") {
        if (words.size() == 2 && words[1] == "table")
            mode_ = TZdbSqlMode::Table;
        else if (words.size() == 2 && words[1] == "csv")
            mode_ = TZdbSqlMode::Csv;
        else if (words.size() == 2 && words[1] == "json")
            mode_ = TZdbSqlMode::Json;
        else
            return Fail("usage: .mode table|csv|json");
        return true;
    }
    // Only .tables and .schema call the session, so only they can throw here.
    try {
        if (name == ".tables" && words.size() == 1) {
            for (const std::string& table : session_.TableNames())
                out_ << table << '\n';
            return true;
        }
        if (name == ".schema" && words.size() <= 2) {
            if (words.size() == 2) {
                out_ << session_.Schema(words[1]);
            } else {
                // Without a table name every table is written; a table that fails stops the rest
                // with an error.
                for (const std::string& table : session_.TableNames())
                    out_ << session_.Schema(table);
            }
            return true;
        }
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // The depth is checked before the file is opened. The file runs non-interactively, so it stops
    // at its first error; a .quit in it leaves quit_ set, which also ends every outer RunLines.
    if (name == ".read" && words.size() == 2) {
        if (readDepth_ >= MaxReadDepth) return Fail(".read nested too deeply");
        std::ifstream file(words[1], std::ios::binary);
        if (!file) return Fail("cannot open '" + words[1] + "'");
        ++readDepth_;
        const bool ok = RunLines(file, false);
        --readDepth_;
        return ok;
    }
    if (name == ".help") {
        out_ << ".headers on|off        column names above the rows\n"
                ".mode table|csv|json   how rows are printed\n"
                ".quit                  leave the shell\n"
                ".read FILE             run the statements of a file\n"
                ".schema [TABLE]        columns, types and indexes of the tables\n"
                ".tables                the tables of the database\n"
                ".timer on|off          the time each statement takes\n";
        return true;
    }
    // Known commands with the wrong number of arguments land here too, such as ".tables x".
    return Fail("unknown command or wrong arguments: \"" + line + "\"; try .help");
}

bool TZdbSqlShell::RunLines(std::istream& in, bool interactive) {
    std::string pending;
    bool ok = true;
    for (std::string line;;) {
        if (interactive) {
            out_ << (pending.empty() ? "zdb> " : "...> ");
            out_.flush();
        }
        if (!std::getline(in, line)) break;
        // A "." line is a command only when no statement is pending; inside a statement it is SQL
        // text.
        if (pending.empty()) {
            const std::string trimmed = TrimRight(line);
            const size_t start = trimmed.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            if (trimmed[start] == '.') {
                const bool done = RunCommand(trimmed.substr(start));
                ok = ok && done;
                // A failed command ends a non-interactive run; an interactive one goes on.
                if (quit_ || (!done && !interactive)) return ok;
                continue;
            }
        }
        pending += line;
        pending += '\n';
        const std::string trimmed = TrimRight(line);
        // A statement ends only when ";" is the last non-space character: "SELECT 1; -- note"
        // keeps it pending.
        if (trimmed.empty() || trimmed.back() != ';') continue;
        const bool done = RunSql(pending);
        pending.clear();
        // ok stays false after any error, so an interactive run returns false even when later
        // statements succeed.
        ok = ok && done;
        if (!done && !interactive) return false;
    }
    // A last statement without ";" still runs.
    if (TrimRight(pending).empty()) return ok;
    return RunSql(pending) && ok;
}
