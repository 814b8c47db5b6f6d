// zdb sql FILE [--password-stdin] [-c SQL] [--jsonl]: the engine's SQL shell over a database
// file. With -c it runs that text; otherwise it reads statements from standard input, with a
// prompt when that is a terminal. --jsonl is the machine interface: one JSON object a line in
// ({"sql": "...", "params": {...}}), one JSON object a line out, flushed at once. An encrypted
// file's password comes from the first line of standard input with --password-stdin.
#include "engine/base/ZDBException.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbPassword.h"
#include "tools/zdb/ZdbSqlOutput.h"
#include "tools/zdb/ZdbSqlShell.h"

#include <iostream>
#include <unistd.h>

namespace {

// One request line of the machine interface, answered on out.
std::string AnswerJsonLine(TZdbSqlSession& session, const std::string& line) {
    nlohmann::json request;
    try {
        request = nlohmann::json::parse(line);
    } catch (const nlohmann::json::exception& e) {
        return ZdbSqlJsonText({{"error", std::string("malformed JSON: ") + e.what()}, {"code", 0}});
    }
    try {
        if (!request.is_object() || !request.contains("sql") || !request["sql"].is_string())
            return ZdbSqlJsonText(
                {{"error", "a request is an object with a \"sql\" string"}, {"code", 0}});
        TZdbSqlParams params;
        if (request.contains("params")) {
            const nlohmann::json& given = request["params"];
            if (!given.is_object())
                return ZdbSqlJsonText({{"error", "\"params\" must be an object"}, {"code", 0}});
            for (const auto& [name, value] : given.items())
                params[name] = ZdbSqlValueFromJson(value);
        }
        const TZdbSqlResult result = session.Run(request["sql"].get<std::string>(), params);
        nlohmann::json answer = nlohmann::json::object();
        if (result.HasRows) {
            answer["columns"] = result.Columns;
            answer["types"] = result.Types;
            nlohmann::json rows = nlohmann::json::array();
            for (const std::vector<TZdbSqlValue>& row : result.Rows) {
                nlohmann::json values = nlohmann::json::array();
                for (const TZdbSqlValue& value : row)
                    values.push_back(ZdbSqlJsonValue(value));
                rows.push_back(std::move(values));
            }
            answer["rows"] = std::move(rows);
        }
        answer["rows_affected"] = result.RowsAffected;
        return ZdbSqlJsonText(answer);
    } catch (const EZDBException& e) {
        return ZdbSqlJsonText({{"error", e.what()}, {"code", e.NativeError()}});
    } catch (const std::exception& e) {
        return ZdbSqlJsonText({{"error", e.what()}, {"code", 0}});
    }
}

int RunSql(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const bool jsonl = args.Flag("--jsonl");
    const std::optional<std::string> command = args.Value("-c");
    const std::string fileName = args.Operand("FILE");
    args.Finish();
    if (jsonl && command) throw EZdbUsage("-c and --jsonl cannot be used together");

    const TZDBPassword password = ZdbOptionalPassword(passwordFromStdin);
    TZdbSqlSession session(fileName, password.Text());
    if (jsonl) {
        for (std::string line; std::getline(std::cin, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            std::cout << AnswerJsonLine(session, line) << std::endl;
        }
        return 0;
    }
    TZdbSqlShell shell(session, std::cout, std::cerr);
    if (command) return shell.RunText(*command) ? 0 : 1;
    if (::isatty(0) && !passwordFromStdin) {
        shell.RunLines(std::cin, true);
        return 0;
    }
    return shell.RunLines(std::cin, false) ? 0 : 1;
}

const TZdbCommandRegistration Registration({
    "sql",
    "FILE [--password-stdin] [-c SQL] [--jsonl]",
    "run SQL statements: from -c, standard input or a prompt; --jsonl for programs",
    RunSql,
});

} // namespace
