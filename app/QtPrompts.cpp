/*
 * Implements the connection's prompts with Qt. The password and yes/no prompts are modal over the
 * active window, while both kinds of notice go through the injected message boxes, so tests can
 * record them.
 */
#include "app/QtPrompts.h"

#include "app/MessageBoxes.h"
#include "app/PassDialog.h"

#include <QApplication>
#include <QMessageBox>

bool TQtPrompts::PromptPassword(const std::string& databaseName, std::string& password) {
    TZDBPassDialog dialog(QApplication::activeWindow());
    QString entered;
    // The caller's password is written only when the dialog returns OK.
    if (!dialog.Execute(QString::fromStdString(databaseName), entered)) return false;
    password = entered.toStdString();
    return true;
}

bool TQtPrompts::AskYesNo(const std::string& question) {
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(),
                                 QString::fromStdString(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TQtPrompts::ShowInformation(const std::string& text) {
    boxes_.ShowMessage(QString::fromStdString(text));
}

// Warnings use the same plain box as information, because IMessageBoxes offers no separate warning
// box.
void TQtPrompts::ShowWarning(const std::string& text) {
    boxes_.ShowMessage(QString::fromStdString(text));
}
