/*
 * Builds the password dialog once and reuses it on each Execute call. Execute resets the label and
 * the edit, then runs the dialog modally. The OK and Cancel buttons end the modal loop through
 * accept and reject, which is the result Execute checks.
 */
#include "app/PassDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TZDBPassDialog::TZDBPassDialog(QWidget* parent)
    : QDialog(parent), name_(new QLabel(this)), pass_(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Database authentication"));
    pass_->setObjectName(QStringLiteral("Pass"));
    pass_->setEchoMode(QLineEdit::Password);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(name_, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Password:"), this), 1, 0);
    layout->addWidget(pass_, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    setFixedWidth(320);
}

bool TZDBPassDialog::Execute(const QString& databaseName, QString& password) {
    name_->setText(databaseName);
    // The edit is cleared on each call, so text typed for one database is not offered for the
    // next.
    pass_->clear();
    pass_->setFocus();
    // On Cancel or close, password is left exactly as the caller passed it.
    if (exec() != QDialog::Accepted) return false;
    password = pass_->text();
    return true;
}
