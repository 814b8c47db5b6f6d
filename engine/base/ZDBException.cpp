/*
 * Builds the exception's message from a ready text or from a format and its arguments, then
 * appends the native code. A format that does not fit its arguments falls back to the raw format
 * text instead of throwing.
 */
#include "engine/base/ZDBException.h"

#include <cstdio>

namespace {

std::string CodeText(const char* pattern, int32_t code) {
    char buf[32];
    // Even the longest int32 code, "-2147483648", fits the 32-byte buffer, so the text is never
    // cut.
    std::snprintf(buf, sizeof buf, pattern, code);
    return buf;
}

std::string FormatOrFallback(std::string_view format, std::initializer_list<TFormatArg> args) {
    try {
        return Format(format, args);
    } catch (const EFormatError&) {
        return std::string(format) + " Arguments are invalid!";
    }
}

} // namespace

EZDBException::EZDBException(const std::string& message, int32_t nativeError)
    : Exception(message + " - Native error: " + CodeText("%.5d", nativeError)),
      nativeError_(nativeError) {}

EZDBException::EZDBException(int32_t nativeError, std::string_view format,
                             std::initializer_list<TFormatArg> args)
    : Exception(FormatOrFallback(format, args) +
                " - Native error: " + CodeText("%5d", nativeError)),
      nativeError_(nativeError) {}
