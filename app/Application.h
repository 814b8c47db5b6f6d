#pragma once
// TApplication: the catalogue's Qt application, named "Orlivo Database", with the application's
// error handler. Handlers are wrapped one by one; notify is the last guard, so that an exception
// from any other event still ends in the error box instead of the event loop.
#include "app/ErrorHandler.h"
#include "app/MessageBoxes.h"

#include <QApplication>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);

    TErrorHandler& Errors() { return errors_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TQtMessageBoxes boxes_;
    TErrorHandler errors_;
};
