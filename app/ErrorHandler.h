#pragma once
// TErrorHandler: the application-level exception handler. It shows an exception's message in the
// error box and lets the program go on. Every event handler of the windows runs through Run, or
// is connected through Guard, so that no exception reaches the Qt event loop.
#include "app/MessageBoxes.h"

#include <exception>
#include <utility>

class TErrorHandler {
public:
    explicit TErrorHandler(IMessageBoxes& boxes) : boxes_(boxes) {}

    IMessageBoxes& Boxes() const { return boxes_; }

    // Shows the message of the given exception; never throws.
    void ShowException(std::exception_ptr error) noexcept;

    // Runs a handler; an exception it raises is shown. False when it raised.
    template <typename THandler> bool Run(THandler&& handler) noexcept {
        try {
            std::forward<THandler>(handler)();
            return true;
        } catch (...) {
            ShowException(std::current_exception());
            return false;
        }
    }

    // A slot for QObject::connect that runs the handler through Run (signal arguments dropped).
    template <typename THandler> auto Guard(THandler handler) {
        return [this, handler = std::move(handler)]() { Run(handler); };
    }

private:
    IMessageBoxes& boxes_;
};
