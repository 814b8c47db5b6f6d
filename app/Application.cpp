/*
 * Routes every event delivery through the error handler, which reports through the given message
 * boxes or else its own Qt ones.
 */
#include "app/Application.h"

TApplication::TApplication(int& argc, char** argv, IMessageBoxes* boxes)
    : QApplication(argc, argv), errors_(boxes ? *boxes : qtBoxes_) {
    setApplicationName(QStringLiteral("Orlivo Database"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    errors_.Run([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
