#include "platform/os/OSError.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two flavours (GNU returns the text, XSI fills the buffer); both are
// accepted so the code builds with either C library.
[[maybe_unused]] const char* ResultText(const char* result, const char*) {
    return result;
}
[[maybe_unused]] const char* ResultText(int result, const char* buffer) {
    return result == 0 ? buffer : "Unknown error";
}

} // namespace

std::string OSErrorText(int error) {
    char buffer[256] = {};
    return ResultText(strerror_r(error, buffer, sizeof buffer), buffer);
}

bool OSIsLostConnectionError(int error) {
    switch (error) {
    case EBADF:
    case EIO:
    case ENXIO:
    case ENODEV:
    case ESTALE:
    case ENOLINK:
    case ENOTCONN:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case EHOSTDOWN:
    case EHOSTUNREACH:
        return true;
    default:
        return false;
    }
}
