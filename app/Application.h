#pragma once
// TApplication: the catalogue's Qt application, named "Orlivo Database", with the application's
// error handler. Handlers are wrapped one by one; notify is the last guard, so that an exception
// from any other event still ends in the error box instead of the event loop.
#include "app/ErrorHandler.h"
#include "app/MessageBoxes.h"

#include <QApplication>

class TApplication : public QApplication {
public:
    // boxes: where messages and errors are shown; Qt message boxes when not given (not owned).
    TApplication(int& argc, char** argv, IMessageBoxes* boxes = nullptr);

    TErrorHandler& Errors() { return errors_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TQtMessageBoxes qtBoxes_;
    TErrorHandler errors_;
};
