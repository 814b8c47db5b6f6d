#pragma once
// EZDBException: the engine's one exception type, a message and a signed 32-bit native code.
//
// Message forms:
//   EZDBException("Database is locked", 20230)      -> "Database is locked - Native error: 20230"
//                                                       (code as "%.5d")
//   EZDBException(2156, "Page %d", {7})             -> "Page 7 - Native error:  2156"
//                                                       (code as "%5d")
// A format that does not fit its arguments yields the format text followed by
// " Arguments are invalid!" before the native-error part.
#include "platform/component/Exception.h"
#include "platform/text/Format.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class EZDBException : public Exception {
public:
    EZDBException(const std::string& message, int32_t nativeError);
    EZDBException(int32_t nativeError, std::string_view format,
                  std::initializer_list<TFormatArg> args);

    int32_t NativeError() const noexcept { return nativeError_; }

private:
    int32_t nativeError_;
};
