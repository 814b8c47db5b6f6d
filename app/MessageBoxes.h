#pragma once
// IMessageBoxes: the boxes through which the catalogue speaks to the user: a plain message box
// (the handlers' notices) and the error box of the application's exception handler. The program
// uses TQtMessageBoxes; tests supply one that records what was shown instead of blocking.
#include <QString>

class QWidget;

class IMessageBoxes {
public:
    virtual ~IMessageBoxes() = default;
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
};

// Modal Qt message boxes over the active window, titled with the application's name.
class TQtMessageBoxes : public IMessageBoxes {
public:
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
};
