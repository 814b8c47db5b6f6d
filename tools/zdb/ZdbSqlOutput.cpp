/*
 * Renders a TZdbSqlResult in one of three modes: a boxed text table, CSV lines through ZdbCsvLine,
 * or a JSON array of objects keyed by column name. CellText gives the text that the table and CSV
 * modes share; they differ only in how null is spelled. ZdbSqlJsonValue and ZdbSqlValueFromJson
 * map values to and from JSON. Bytes travel as a one-key object holding base64, so a bytes value
 * written out reads back as bytes rather than text. ZdbSqlJsonText serialises compactly, replacing
 * invalid UTF-8 instead of failing.
 */
#include "tools/zdb/ZdbSqlOutput.h"

#include "tools/zdb/ZdbCsv.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace {

std::string Base64(const std::string& bytes) {
    std::string text;
    CryptoPP::StringSource source(
        bytes, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
    return text;
}

std::string FromBase64(const std::string& text) {
    std::string bytes;
    CryptoPP::StringSource source(text, true,
                                  new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

std::string FloatText(double value) {
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same double; 32
    // bytes is more than the longest such text needs.
    const auto end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

// A value as the table and CSV modes show it.
std::string CellText(const TZdbSqlValue& value, const char* null) {
    switch (value.Kind) {
    case TZdbSqlValue::TKind::Null:
        // The caller picks the spelling: "NULL" in table mode, an empty field in CSV.
        return null;
    case TZdbSqlValue::TKind::Integer:
        return std::to_string(value.Integer);
    case TZdbSqlValue::TKind::Float:
        return FloatText(value.Float);
    case TZdbSqlValue::TKind::Logical:
        return value.Logical ? "true" : "false";
    case TZdbSqlValue::TKind::Bytes:
        // Bytes are shown only by size; for example, three bytes print as "<3 bytes>".
        return "<" + std::to_string(value.Text.size()) + " bytes>";
    case TZdbSqlValue::TKind::Text:
        return value.Text;
    }
    return {};
}

// Characters of UTF-8 text (continuation bytes not counted).
size_t Width(const std::string& text) {
    // Code points are counted, so each non-ASCII character takes one column in alignment.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

struct TCell {
    std::string Text;
    bool Right = false; // numbers are aligned right
};

void PrintTable(std::ostream& out, const TZdbSqlResult& result, bool headers) {
    std::vector<std::vector<TCell>> lines;
    if (headers) {
        std::vector<TCell> line;
        for (const std::string& column : result.Columns)
            line.push_back({column});
        lines.push_back(std::move(line));
    }
    for (const std::vector<TZdbSqlValue>& row : result.Rows) {
        std::vector<TCell> line;
        for (const TZdbSqlValue& value : row)
            line.push_back({CellText(value, "NULL"), value.Kind == TZdbSqlValue::TKind::Integer ||
                                                         value.Kind == TZdbSqlValue::TKind::Float});
        lines.push_back(std::move(line));
    }
    // Widths are sized by the result's columns. Values beyond that count are not printed, and
    // short rows are padded with empty cells.
    std::vector<size_t> widths(result.Columns.size(), 0);
    for (const std::vector<TCell>& line : lines)
        for (size_t i = 0; i < line.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], Width(line[i].Text));
    std::string rule = "+";
    for (size_t width : widths)
        rule += std::string(width + 2, '-') + "+";
    out << rule << '\n';
    for (size_t r = 0; r < lines.size(); ++r) {
        out << '|';
        for (size_t i = 0; i < widths.size(); ++i) {
            const TCell cell = i < lines[r].size() ? lines[r][i] : TCell{};
            // Widths hold the maximum text width of each column, so the subtraction cannot go
            // below zero.
            const std::string pad(widths[i] - Width(cell.Text), ' ');
            out << ' ' << (cell.Right ? pad + cell.Text : cell.Text + pad) << " |";
        }
        out << '\n';
        // A rule separates the header row from the data rows.
        if (headers && r == 0) out << rule << '\n';
    }
    out << rule << '\n';
}

void PrintCsv(std::ostream& out, const TZdbSqlResult& result, bool headers) {
    if (headers) out << ZdbCsvLine(result.Columns);
    for (const std::vector<TZdbSqlValue>& row : result.Rows) {
        std::vector<std::string> fields;
        for (const TZdbSqlValue& value : row)
            fields.push_back(CellText(value, ""));
        out << ZdbCsvLine(fields);
    }
}

void PrintJson(std::ostream& out, const TZdbSqlResult& result) {
    nlohmann::json rows = nlohmann::json::array();
    for (const std::vector<TZdbSqlValue>& row : result.Rows) {
        nlohmann::json object = nlohmann::json::object();
        // nlohmann's operator[] overwrites on a repeated column name, so the last value for that
        // name wins.
        for (size_t i = 0; i < row.size() && i < result.Columns.size(); ++i)
            object[result.Columns[i]] = ZdbSqlJsonValue(row[i]);
        rows.push_back(std::move(object));
    }
    out << ZdbSqlJsonText(rows) << '\n';
}

} // namespace

void ZdbSqlPrint(std::ostream& out, const TZdbSqlResult& result, TZdbSqlMode mode, bool headers) {
    switch (mode) {
    case TZdbSqlMode::Table:
        // With no rows and headers off, table mode prints nothing at all, not even rules.
        if (!result.Rows.empty() || headers) PrintTable(out, result, headers);
        break;
    case TZdbSqlMode::Csv:
        PrintCsv(out, result, headers);
        break;
    case TZdbSqlMode::Json:
        // JSON mode ignores headers and prints "[]" when there are no rows.
        PrintJson(out, result);
        break;
    }
}

nlohmann::json ZdbSqlJsonValue(const TZdbSqlValue& value) {
    switch (value.Kind) {
    case TZdbSqlValue::TKind::Null:
        return nullptr;
    case TZdbSqlValue::TKind::Integer:
        return value.Integer;
    case TZdbSqlValue::TKind::Float:
        return value.Float;
    case TZdbSqlValue::TKind::Logical:
        return value.Logical;
    case TZdbSqlValue::TKind::Text:
        return value.Text;
    case TZdbSqlValue::TKind::Bytes:
        return {{"base64", Base64(value.Text)}};
    }
    return nullptr;
}

TZdbSqlValue ZdbSqlValueFromJson(const nlohmann::json& json) {
    TZdbSqlValue value;
    if (json.is_null()) return value;
    if (json.is_boolean()) {
        value.Kind = TZdbSqlValue::TKind::Logical;
        value.Logical = json.get<bool>();
    } else if (json.is_number_integer() &&
               (json.is_number_unsigned() ? json.get<uint64_t>() <= INT64_MAX : true)) {
        value.Kind = TZdbSqlValue::TKind::Integer;
        value.Integer = json.get<int64_t>();
    } else if (json.is_number()) {
        value.Kind = TZdbSqlValue::TKind::Float;
        value.Float = json.get<double>();
    } else if (json.is_string()) {
        value.Kind = TZdbSqlValue::TKind::Text;
        value.Text = json.get<std::string>();
    } else if (json.is_object() && json.size() == 1 && json.contains("base64") &&
               json["base64"].is_string()) {
        value.Kind = TZdbSqlValue::TKind::Bytes;
        value.Text = FromBase64(json["base64"].get<std::string>());
    } else {
        throw std::invalid_argument("a parameter value must be a number, a string, true, "
                                    "false, null or {\"base64\": \"...\"}");
    }
    return value;
}

std::string ZdbSqlJsonText(const nlohmann::json& json) {
    // -1 gives compact output, and false keeps non-ASCII characters as UTF-8. With replace,
    // invalid UTF-8 becomes U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
