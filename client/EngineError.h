#pragma once
// EZDBEngineError: a failed record operation of a cursor, raised by the datasets. The message is
// "Zedra Engine Error # " followed by the cursor's result code in decimal, a space and the code's
// text; the code stays available for callers that retry or cancel on a conflict.
#include "platform/component/Exception.h"

#include <cstdint>
#include <string>

class EZDBEngineError : public Exception {
public:
    EZDBEngineError(int32_t errorCode, const std::string& text);

    int32_t ErrorCode() const noexcept { return errorCode_; }

private:
    int32_t errorCode_;
};
