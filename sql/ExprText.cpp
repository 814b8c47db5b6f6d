/*
 * Gets the characters of text values for the string functions, either as a view over the
 * single-byte bytes or as UTF-16 units copied into the caller's buffer.
 */
#include "sql/ExprText.h"

#include "platform/text/CodePage.h"

#include <cstring>

std::string_view AnsiTextView(const TZDBVariant& value) {
    if (value.IsNull()) return {};
    const char* data = reinterpret_cast<const char*>(value.Data());
    const size_t size = static_cast<size_t>(value.Size());
    // MEMO and BLOB values count their full size, zero bytes included. Other types end at the
    // first zero byte, or at the size if there is none.
    if (value.DataType() == bftMemo || value.DataType() == bftBlob) return {data, size};
    const void* end = std::memchr(data, 0, size);
    return {data, end ? static_cast<size_t>(static_cast<const char*>(end) - data) : size};
}

void WideTextOf(const TZDBVariant& value, std::u16string& out) {
    out.clear();
    if (value.IsNull()) return;
    // Single-byte characters are widened one at a time through AnsiCharToWide. Wide memos, unlike
    // other wide texts, keep embedded zero units.
    if (!value.IsWideText() && value.DataType() != bftWideMemo) {
        for (char c : AnsiTextView(value))
            out.push_back(AnsiCharToWide(static_cast<unsigned char>(c)));
        return;
    }
    const size_t units = static_cast<size_t>(value.Size()) / 2;
    out.resize(units);
    std::memcpy(out.data(), value.Data(), units * 2);
    if (value.DataType() != bftWideMemo) {
        const size_t end = out.find(u'\0');
        if (end != std::u16string::npos) out.resize(end);
    }
}
