/*
 * Shows modal information and error boxes over the active window, titled with the application's
 * name.
 */
#include "app/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

void TQtMessageBoxes::ShowMessage(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
}

void TQtMessageBoxes::ShowError(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}
