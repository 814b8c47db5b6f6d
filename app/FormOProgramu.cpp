/*
 * Builds the about box with its controls at fixed positions and binds its translatable captions to
 * its own language controller, which sits on the main window's language manager. The captions are
 * translated once, and then the version line is filled in under the error handler. Because the
 * version line is written after translation, it combines the translated version constant with the
 * program's file version. The two link labels and the close button are connected through Guard, so
 * an exception from their handlers shows an error box instead of leaving the slot.
 */
#include "app/FormOProgramu.h"

#include "app/ErrorHandler.h"
#include "app/FileVersion.h"
#include "app/LanguageBinding.h"
#include "app/LinkLabel.h"
#include "app/WindowFont.h"
#include "platform/lang/LanguageManager.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

// Each address is both the text of its link label and the target opened by that label's click
// handler.
const QString TFormOProgramu::WebServeru = QStringLiteral("https://example.org/velmora");
const QString TFormOProgramu::WebKomunity = QStringLiteral("https://example.org/velmora-komunita");

TFormOProgramu::TFormOProgramu(TLanguageManager& languages, TErrorHandler& errors, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      languages_(languages), errors_(errors), DKLanguageController1(languages, "FormOProgramu") {
    setObjectName(QStringLiteral("FormOProgramu"));
    setFont(CatalogueFont());
    setWindowTitle(QStringLiteral("O programu"));
    setFixedSize(440, 282);
    CreateControls();
    BindCaptions();
    // Translate runs before FormCreate, so the version text written there is not replaced by the
    // bound TextVerze caption.
    DKLanguageController1.Translate();
    errors_.Run([this] { FormCreate(); });
}

void TFormOProgramu::CreateControls() {
    TextJmeno = new QLabel(QStringLiteral("Orlivo Database"), this);
    TextJmeno->setObjectName(QStringLiteral("TextJmeno"));
    // Only the pixel size and weight are set; the other font attributes follow the dialog's font.
    QFont heavy;
    heavy.setPixelSize(22);
    heavy.setWeight(QFont::Black);
    TextJmeno->setFont(heavy);
    TextJmeno->setGeometry(16, 10, 408, 32);

    TextVerze = new QLabel(QStringLiteral("Verze :"), this);
    TextVerze->setObjectName(QStringLiteral("TextVerze"));
    TextVerze->setGeometry(16, 46, 408, 16);

    TextPopis = new QLabel(QStringLiteral("Katalog grafiky itemů herního serveru Velmora"), this);
    TextPopis->setObjectName(QStringLiteral("TextPopis"));
    TextPopis->setGeometry(16, 64, 408, 16);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Lines keep their breaks and no scroll bars are shown, so any text past the box's edges is
    // cut off.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QStringLiteral("Tento program slouží pouze k uložení obrázků do databáze.\n"
                                       "Neumí patchovat klienta hry ani jinak měnit soubory,\n"
                                       "které klient používá.\n"
                                       "\n"
                                       "Použít ho lze jako offline prohlížeč nové grafiky."));
    Memo1->setGeometry(16, 88, 408, 96);

    Label1 = new TLinkLabel(WebServeru, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 194, 408, 16);
    connect(Label1, &TLinkLabel::Clicked, this, errors_.Guard([this] { Label1Click(); }));

    Label2 = new TLinkLabel(WebKomunity, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(16, 214, 408, 16);
    connect(Label2, &TLinkLabel::Clicked, this, errors_.Guard([this] { Label2Click(); }));

    TlZavrit = new QPushButton(QStringLiteral("Zavřít"), this);
    TlZavrit->setObjectName(QStringLiteral("TlZavrit"));
    TlZavrit->setGeometry(180, 245, 80, 25);
    TlZavrit->setDefault(true);
    // As the default button, it is clicked when Enter is pressed, which closes the dialog through
    // TlZavritClick.
    connect(TlZavrit, &QPushButton::clicked, this, errors_.Guard([this] { TlZavritClick(); }));
}

void TFormOProgramu::BindCaptions() {
    BindCaption(DKLanguageController1, "Caption", this, "windowTitle");
    BindCaption(DKLanguageController1, "TextVerze.Caption", TextVerze, "text");
    BindCaption(DKLanguageController1, "TextPopis.Caption", TextPopis, "text");
    // The memo binds its whole text through plainText, so a translation replaces all of its lines
    // at once.
    BindCaption(DKLanguageController1, "Memo1.Lines", Memo1, "plainText");
    BindCaption(DKLanguageController1, "TlZavrit.Caption", TlZavrit, "text");
}

void TFormOProgramu::FormCreate() {
    // The line joins the version constant and the file version with a space, for example "Verze"
    // followed by major.minor.patch.
    TextVerze->setText(
        QString::fromStdString(languages_.Constant("version") + " " + ProgramFileVersion()));
}

void TFormOProgramu::Label1Click() {
    // Opens the address with the system's handler for web links.
    QDesktopServices::openUrl(QUrl(WebServeru));
}

void TFormOProgramu::Label2Click() {
    QDesktopServices::openUrl(QUrl(WebKomunity));
}

void TFormOProgramu::TlZavritClick() {
    // accept closes the modal dialog and ends the exec call in MenuOProgramuClick.
    accept();
}
