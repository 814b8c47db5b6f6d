/*
 * Keeps one process-wide exception handler in a function-local static and passes the exception
 * being handled to it; an exception that is not a std::exception is dropped.
 */
#include "client/ApplicationErrors.h"

#include <utility>

namespace {

TApplicationExceptionHandler& Handler() {
    static TApplicationExceptionHandler handler;
    return handler;
}

} // namespace

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

void HandleApplicationException() {
    try {
        // Rethrows the active exception so it can be sorted by type; when no exception is active,
        // a bare throw calls std::terminate.
        throw;
    } catch (const std::exception& error) {
        try {
            if (Handler()) Handler()(error);
        } catch (...) {
        }
    } catch (...) {
    }
}
