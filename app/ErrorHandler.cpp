#include "app/ErrorHandler.h"

#include <QString>

void TErrorHandler::ShowException(std::exception_ptr error) noexcept {
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown exception");
    }
    try {
        boxes_.ShowError(text);
    } catch (...) {
        // Nothing is left to report a failing error box with; the program goes on.
    }
}
