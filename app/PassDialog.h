#pragma once
// TZDBPassDialog: the password dialog a connection shows when its file refuses the password.
// The edit is emptied each time the dialog is shown; "OK" hands its text back, "Cancel" nothing.
#include <QDialog>

class QLabel;
class QLineEdit;

class TZDBPassDialog : public QDialog {
    Q_OBJECT

public:
    explicit TZDBPassDialog(QWidget* parent = nullptr);

    // Shows the dialog modally for the named database; true with the entered text on "OK".
    bool Execute(const QString& databaseName, QString& password);

    QLineEdit* Pass() const { return pass_; }

private:
    QLabel* name_;
    QLineEdit* pass_;
};
