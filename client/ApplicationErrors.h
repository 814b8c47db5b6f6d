#pragma once
// The application's exception handler, as the datasets reach it for errors that must not break
// off the work in progress (a filter handler that raised, a field-change notification after a
// BLOB was written). The application installs its handler (the catalogue shows an error box);
// without one such errors are dropped, which is what a program without an error box gets.
#include <exception>
#include <functional>

using TApplicationExceptionHandler = std::function<void(const std::exception& error)>;

// Installs the handler (an empty one restores the default); returns the previous one.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
// Hands the exception being handled (call from a catch block) to the handler. The handler's own
// failures are swallowed: it is the last place an error can go.
void HandleApplicationException();
