#pragma once
// TFormOProgramu: the about box. Shows the program's name and version, a note on what the program
// is for, and two web links that open in the default browser.
#include "platform/lang/LanguageController.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TErrorHandler;
class TLanguageManager;
class TLinkLabel;

class TFormOProgramu : public QDialog {
    Q_OBJECT
public:
    // The game server's web site and the community web site (settings of the about box).
    static const QString WebServeru;
    static const QString WebKomunity;

    TFormOProgramu(TLanguageManager& languages, TErrorHandler& errors, QWidget* owner);

    TLanguageController& LanguageController() { return DKLanguageController1; }

    QLabel* TextJmeno;
    QLabel* TextVerze;
    QLabel* TextPopis;
    QPlainTextEdit* Memo1;
    TLinkLabel* Label1;
    TLinkLabel* Label2;
    QPushButton* TlZavrit;

private:
    void CreateControls();
    void BindCaptions();
    void FormCreate();
    void Label1Click();
    void Label2Click();
    void TlZavritClick();

    TLanguageManager& languages_;
    TErrorHandler& errors_;
    TLanguageController DKLanguageController1;
};
