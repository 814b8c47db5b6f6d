#pragma once
// CSV as RFC 4180 writes it: fields separated by commas, records ended by CRLF, a field quoted
// when it holds a comma, a double quote or a line break, a quote inside a quoted field doubled.
// Reading also takes LF line ends and a UTF-8 byte order mark, skips empty lines, and requires
// every field to be valid UTF-8. A malformed record is refused with EZdbError naming the file
// and the line the fault is on.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TZdbCsvRecord {
    int32_t Line = 0; // of the record's first character, from 1
    std::vector<std::string> Fields;
};

// `name` is the file name the messages give.
std::vector<TZdbCsvRecord> ZdbReadCsv(std::string_view text, const std::string& name);

// One record with its CRLF.
std::string ZdbCsvLine(const std::vector<std::string>& fields);

// "<name> line <line>: <what>", the form of every message about a line of a CSV file.
std::string ZdbCsvLineMessage(const std::string& name, int32_t line, const std::string& what);
