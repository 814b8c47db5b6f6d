/*
 * Parses CSV in one pass: TCsvParser moves a cursor over the text, counts lines for messages, and
 * checks each character as UTF-8 while copying it into its field. Records collects fields until a
 * line end, Field picks quoted or plain parsing, and any fault throws at once with the current
 * line. ZdbCsvLine writes the form the reader takes back.
 */
#include "tools/zdb/ZdbCsv.h"

#include "tools/zdb/ZdbCommand.h"

namespace {

// The length of the UTF-8 sequence at `at`, 0 when it is not a valid one (overlong forms,
// surrogates and values above U+10FFFF are not).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    uint32_t value = 0;
    // C0 and C1 are refused because they only start overlong two-byte forms, and F5 and above
    // would pass U+10FFFF. E0 80 80 decodes to 0, below 0x800, so it is overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF) return 0;
    return length;
}

class TCsvParser {
public:
    TCsvParser(std::string_view text, const std::string& name) : text_(text), name_(name) {
        // The byte order mark is skipped; line counting still starts at 1.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    }

    std::vector<TZdbCsvRecord> Records() {
        std::vector<TZdbCsvRecord> records;
        while (at_ < text_.size()) {
            // Skipping an empty line still counts it, so later line numbers stay true.
            if (AtLineEnd()) { // an empty line
                SkipLineEnd();
                continue;
            }
            TZdbCsvRecord record;
            record.Line = line_;
            for (;;) {
                record.Fields.push_back(Field());
                if (at_ < text_.size() && text_[at_] == ',') {
                    ++at_;
                    continue;
                }
                // A record ends after its line end is consumed, or at the end of the text when the
                // last line has none.
                if (at_ < text_.size()) SkipLineEnd();
                break;
            }
            records.push_back(std::move(record));
        }
        return records;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EZdbError(ZdbCsvLineMessage(name_, line_, what));
    }

    // A lone carriage return is not a line end; SkipLineEnd and PlainField report it.
    bool AtLineEnd() const {
        return text_[at_] == '\n' ||
               (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
    }

    void SkipLineEnd() {
        if (!AtLineEnd()) Fail("a carriage return without a line feed");
        at_ += text_[at_] == '\r' ? 2 : 1;
        ++line_;
    }

    // One field; stops at the comma or line end after it, or at the end of the text.
    std::string Field() {
        std::string field;
        if (at_ < text_.size() && text_[at_] == '"')
            QuotedField(field);
        else
            PlainField(field);
        return field;
    }

    void PlainField(std::string& field) {
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n') {
            const char c = text_[at_];
            if (c == '"') Fail("a double quote inside a field that does not start with one");
            if (c == '\r') {
                if (AtLineEnd()) return;
                Fail("a carriage return without a line feed");
            }
            TakeCharacter(field);
        }
    }

    void QuotedField(std::string& field) {
        // Remembers the line where the quote opened, so an unclosed field is reported there, not
        // at the end of the file.
        const int32_t opened = line_;
        ++at_;
        for (;;) {
            if (at_ >= text_.size())
                throw EZdbError(ZdbCsvLineMessage(name_, opened, "a quoted field is not closed"));
            const char c = text_[at_];
            if (c == '"') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    field += '"';
                    at_ += 2;
                    continue;
                }
                ++at_;
                break;
            }
            // Line breaks inside quotes stay in the field and are counted toward line_.
            if (c == '\n') ++line_;
            TakeCharacter(field);
        }
        // After a closing quote, only a comma, a line end or the end of the text may follow.
        if (at_ < text_.size() && text_[at_] != ',' && !AtLineEnd())
            Fail("a closing double quote not followed by a comma or the line end");
    }

    void TakeCharacter(std::string& field) {
        const size_t length = Utf8SequenceLength(text_, at_);
        if (length == 0) Fail("the text is not valid UTF-8");
        field.append(text_.substr(at_, length));
        at_ += length;
    }

    std::string_view text_;
    // A reference: ZdbReadCsv keeps the caller's string alive for as long as the parser runs.
    const std::string& name_;
    size_t at_ = 0;
    int32_t line_ = 1;
};

} // namespace

std::vector<TZdbCsvRecord> ZdbReadCsv(std::string_view text, const std::string& name) {
    return TCsvParser(text, name).Records();
}

std::string ZdbCsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        const std::string& field = fields[i];
        // A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are
        // doubled: a"b becomes "a""b".
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            line += field;
            continue;
        }
        line += '"';
        for (char c : field) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

std::string ZdbCsvLineMessage(const std::string& name, int32_t line, const std::string& what) {
    return name + " line " + std::to_string(line) + ": " + what;
}
