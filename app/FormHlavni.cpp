/*
 * Builds the main window in a fixed order: the database component, then the controls at absolute
 * positions inside a fixed-size client area, then the menus, and last the caption bindings that
 * translate every visible text. After that, the start-up sequence runs under the error handler.
 * The language manager is shared by the window's controller and the about box, and it decides
 * which texts the bound captions and the search-by list show. Controls are kept as public pointers
 * and owned by their Qt parents. The connected menu actions run their handlers through the error
 * handler's Guard, so an exception ends in a message box instead of leaving the slot.
 */
#include "app/FormHlavni.h"

#include "app/ErrorHandler.h"
#include "app/FormOProgramu.h"
#include "app/LanguageBinding.h"
#include "app/LanguageConstants.h"
#include "app/SectionList.h"
#include "app/WindowFont.h"
#include "client/Database.h"
#include "platform/ini/IniFile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// The client area's fixed size.
constexpr int ClientWidth = 673;
constexpr int ClientHeight = 529;

// Item panel rows: a display label, and in edit mode an editor beside it.
constexpr int RowTop = 18;
// Rows are 22 pixels apart, so row i starts at RowTop + 22 * i; row 3 starts at 18 + 66 = 84 in
// panel coordinates.
constexpr int RowStep = 22;
// Editors start 112 pixels into the row; the labels span the full row width, so a shown editor
// covers their right part.
constexpr int EditorLeft = 112;
constexpr int EditorWidth = 210;

// The parent goes after the constructor arguments; the object name set here becomes the prefix of
// the widget's caption key in BindCaptions.
template <typename TWidget, typename... TArgs>
TWidget* Make(const char* name, QWidget* parent, TArgs&&... args) {
    auto* widget = new TWidget(std::forward<TArgs>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The action is owned by the menu it is added to; its object name is used as its caption key
// prefix.
QAction* MakeAction(const char* name, const QString& text, QMenu* menu) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QMenu* MakeMenu(const char* name, const QString& title, QMenuBar* bar) {
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

// The window flags leave out the maximize button, in line with the fixed size set below.
TFormHlavni::TFormHlavni(const QString& programFolder, TErrorHandler& errors, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      programFolder_(QDir(programFolder).absolutePath()), errors_(errors),
      DKLanguageController1(langManager_, "FormHlavni") {
    // The built-in constants are registered before anything asks the manager for a constant;
    // FillHledatCo reads them during start-up.
    langManager_.SetDefaultConstants(BuiltInLanguageConstants());
    setObjectName(QStringLiteral("FormHlavni"));
    setWindowTitle(QStringLiteral("Orlivo Database"));
    setFont(CatalogueFont());
    setAttribute(Qt::WA_WindowPropagation); // menus and dialogs share the window's font
    CreateComponents();
    CreateControls();
    // CreateMenus connects the picture label's context-menu signal, so it must follow
    // CreateControls.
    CreateMenus();
    // BindCaptions takes each control's current text as its built-in text, so it must follow all
    // creation steps.
    BindCaptions();
    // With a fixed size constraint the window takes its layout's size, which the fixed client area
    // sets, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    // Centres the window on its screen's available area; with no screen it stays where Qt placed
    // it.
    if (const QScreen* shown = screen())
        move(shown->availableGeometry().center() - rect().center());
    // Run shows an exception from the start-up sequence and returns, so the constructor still
    // completes and the window opens with what the earlier steps set.
    errors_.Run([this] { FormCreate(); });
}

TFormHlavni::~TFormHlavni() = default;

void TFormHlavni::CreateComponents() {
    // Design-time settings, applied as a form file would: names are checked when loading ends.
    components_.BeginLoading();
    Database = new TZDBDatabase(&components_);
    Database->SetName("Database");
    Database->SetDatabaseName("kvitems");
    // This bare file name is replaced by the full path in the program folder during FormCreate.
    Database->SetDatabaseFileName("orlivo.zdb");
    Database->SetSessionName("Default");
    Database->SetExclusive(false);
    Database->SetKeepConnection(false);
    Database->SetMaxConnections(1);
    Database->SetMultiUser(false);
    Database->SetDisableTempFiles(true);
    components_.EndLoading();
}

void TFormHlavni::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    // The model starts with no rows and two columns, for the decimal and the hexadecimal ID; the
    // view below never edits it.
    gridModel_ = new QStandardItemModel(0, 2, this);
    gridModel_->setHeaderData(0, Qt::Horizontal, QStringLiteral("ID (dec)"));
    gridModel_->setHeaderData(1, Qt::Horizontal, QStringLiteral("ID (hex)"));
    DBGrid1 = Make<QTableView>("DBGrid1", client);
    DBGrid1->setModel(gridModel_);
    DBGrid1->setGeometry(8, 8, 180, 513);
    DBGrid1->verticalHeader()->setVisible(true); // the row indicator
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setMinimumWidth(12);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->setColumnWidth(0, 72);
    DBGrid1->setColumnWidth(1, 72);
    DBGrid1->setShowGrid(true);
    DBGrid1->setTabKeyNavigation(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    CreateItemPanel(client);

    TextZobrazuji = Make<QLabel>("TextZobrazuji", client, QStringLiteral("Zobrazuji:"));
    TextZobrazuji->setGeometry(196, 362, 62, 16);
    Zobrazuji = Make<QLabel>("Zobrazuji", client, QStringLiteral("Všechno"));
    Zobrazuji->setGeometry(260, 362, 130, 16);
    PocetZaznamu = Make<QLabel>("PocetZaznamu", client, QStringLiteral("Počet záznamů:"));
    PocetZaznamu->setGeometry(400, 362, 265, 16);

    const int kindTop = 382;
    const int kindWidth = 112;
    // Four 112-pixel buttons span the panels' 469-pixel width: (469 - 448) / 3 = 7 pixels between
    // them, so the buttons start at 196, 315, 434 and 553, and the last one ends at 665, the
    // panels' right edge.
    const int kindGap = (469 - 4 * kindWidth) / 3;
    int left = 196;
    // Each tuple gives the member to fill, its object name and its built-in caption; the member is
    // written through the pointer.
    for (auto [button, name, text] :
         {std::tuple{&TlTile, "TlTile", "Tile"}, std::tuple{&TlArt, "TlArt", "Art"},
          std::tuple{&TlGump, "TlGump", "Gump"}, std::tuple{&TlVsechno, "TlVsechno", "Všechno"}}) {
        *button = Make<QPushButton>(name, client, QString::fromUtf8(text));
        (*button)->setGeometry(left, kindTop, kindWidth, 25);
        left += kindWidth + kindGap;
    }

    CreateSearchPanel(client);
}

void TFormHlavni::CreateItemPanel(QWidget* client) {
    GroupBox3 = Make<QGroupBox>("GroupBox3", client, QStringLiteral(" Informace o itemu : "));
    GroupBox3->setGeometry(196, 4, 469, 156);
    // The panel's position in client coordinates; it places the editors and buttons that are
    // children of the client area, not of the panel.
    const QPoint panel = GroupBox3->pos();

    // One display row: the member to fill, its object name and its built-in text.
    struct TRow {
        QLabel** label;
        const char* labelName;
        const char* text;
    };
    const TRow rows[] = {
        {&ZobrazID, "ZobrazID", "ID"},
        {&ZobrazJmeno, "ZobrazJmeno", "Jméno"},
        {&ZobrazScript, "ZobrazScript", "Jméno (script)"},
        {&ZobrazKategorie, "ZobrazKategorie", "Kategorie"},
        {&ZobrazPodkategorie, "ZobrazPodkategorie", "Podkategorie"},
        {&ZobrazTypGrafiky, "ZobrazTypGrafiky", "Typ grafiky"},
    };
    // Row order decides vertical position; the extra 3 pixels set the 16-pixel label inside the
    // 21-pixel editor row, so row 2 sits at 18 + 44 + 3 = 65.
    for (int i = 0; i < 6; ++i) {
        *rows[i].label =
            Make<QLabel>(rows[i].labelName, GroupBox3, QString::fromUtf8(rows[i].text));
        (*rows[i].label)->setGeometry(10, RowTop + i * RowStep + 3, 449, 16);
    }

    // The edit-mode editors sit on the window over the panel, beside the labels; the kind list
    // belongs to the panel itself.
    const auto editorRect = [&](int row) {
        // Adds the panel's position to a panel row, so row 0 maps to (196 + 112, 4 + 18) = (308,
        // 22) in client coordinates.
        return QRect(panel.x() + EditorLeft, panel.y() + RowTop + row * RowStep, EditorWidth, 21);
    };
    UpravitID = Make<QLineEdit>("UpravitID", client);
    UpravitID->setGeometry(editorRect(0));
    UpravitJmeno = Make<QLineEdit>("UpravitJmeno", client);
    UpravitJmeno->setGeometry(editorRect(1));
    UpravitScript = Make<QLineEdit>("UpravitScript", client);
    UpravitScript->setGeometry(editorRect(2));
    // The category editors are editable combo boxes, so a value not in the list can be typed.
    UpravitKategorie = Make<QComboBox>("UpravitKategorie", client);
    UpravitKategorie->setEditable(true);
    UpravitKategorie->setGeometry(editorRect(3));
    UpravitPodkategorie = Make<QComboBox>("UpravitPodkategorie", client);
    UpravitPodkategorie->setEditable(true);
    UpravitPodkategorie->setGeometry(editorRect(4));
    // This editor is the panel's child, so it uses panel coordinates directly instead of
    // editorRect.
    UpravitTypGrafiky = Make<QComboBox>("UpravitTypGrafiky", GroupBox3);
    // An empty entry comes first, and being index 0 it is the current entry at the start.
    UpravitTypGrafiky->addItems(
        {QString(), QStringLiteral("Tile"), QStringLiteral("Art"), QStringLiteral("Gump")});
    UpravitTypGrafiky->setGeometry(EditorLeft, RowTop + 5 * RowStep, EditorWidth, 21);
    for (QWidget* editor :
         {static_cast<QWidget*>(UpravitID), static_cast<QWidget*>(UpravitJmeno),
          static_cast<QWidget*>(UpravitScript), static_cast<QWidget*>(UpravitKategorie),
          static_cast<QWidget*>(UpravitPodkategorie), static_cast<QWidget*>(UpravitTypGrafiky)}) {
        // The editors start hidden; raise keeps them above their siblings in the stacking order,
        // including the panel whose labels they cover.
        editor->setVisible(false);
        editor->raise();
    }

    // Edit-mode buttons: a column at the panel's right.
    const int buttonLeft = panel.x() + 340;
    // The buttons stack 33 pixels apart from the panel's first row, at 22, 55, 88 and 121 in
    // client coordinates; the last one ends at 146, inside the panel's bottom at 160.
    int top = panel.y() + RowTop;
    for (auto [button, name, text] : {std::tuple{&TlPridat, "TlPridat", "Přidat"},
                                      std::tuple{&TlUpravit, "TlUpravit", "Upravit"},
                                      std::tuple{&TlObrazek, "TlObrazek", "Změnit obrázek"},
                                      std::tuple{&TlSmazat, "TlSmazat", "Smazat"}}) {
        *button = Make<QPushButton>(name, client, QString::fromUtf8(text));
        (*button)->setGeometry(buttonLeft, top, 120, 25);
        (*button)->setVisible(false);
        (*button)->raise();
        top += 33;
    }
    TlUpravit->setEnabled(false);

    GroupBox2 = Make<QGroupBox>("GroupBox2", client, QStringLiteral(" Obrázek : "));
    GroupBox2->setGeometry(196, 164, 469, 192);
    ZobrazObrazek = Make<QLabel>("ZobrazObrazek", GroupBox2);
    ZobrazObrazek->setGeometry(8, 18, 453, 166);
    ZobrazObrazek->setAlignment(Qt::AlignCenter);
    // A custom context menu policy makes a right click emit customContextMenuRequested, which
    // CreateMenus connects to the picture popup.
    ZobrazObrazek->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TFormHlavni::CreateSearchPanel(QWidget* client) {
    GroupBox1 = Make<QGroupBox>("GroupBox1", client, QStringLiteral(" Hledat : "));
    GroupBox1->setGeometry(196, 413, 469, 108);

    // All search controls are children of GroupBox1 and use its coordinates.
    HledatText = Make<QLineEdit>("HledatText", GroupBox1);
    HledatText->setGeometry(10, 19, 170, 22);
    HledatCo = Make<QComboBox>("HledatCo", GroupBox1);
    HledatCo->setGeometry(186, 19, 170, 22);
    TlHledej = Make<QPushButton>("TlHledej", GroupBox1, QStringLiteral("Hledej"));
    TlHledej->setGeometry(362, 18, 97, 25);

    HlKategorie = Make<QLabel>("HlKategorie", GroupBox1, QStringLiteral("Kategorie :"));
    HlKategorie->setGeometry(10, 52, 86, 16);
    HledatCo2 = Make<QComboBox>("HledatCo2", GroupBox1);
    HledatCo2->setGeometry(98, 49, 258, 22);
    TlHledatSmazat = Make<QPushButton>("TlHledatSmazat", GroupBox1, QStringLiteral("Smazat"));
    TlHledatSmazat->setGeometry(362, 48, 97, 25);

    HlPodkategorie = Make<QLabel>("HlPodkategorie", GroupBox1, QStringLiteral("Podkategorie :"));
    HlPodkategorie->setGeometry(10, 81, 86, 16);
    HledatCo3 = Make<QComboBox>("HledatCo3", GroupBox1);
    HledatCo3->setGeometry(98, 78, 258, 22);
}

void TFormHlavni::CreateMenus() {
    QMenuBar* bar = menuBar();
    MenuSoubor = MakeMenu("MenuSoubor", QStringLiteral("Soubor"), bar);
    MenuKonec = MakeAction("MenuKonec", QStringLiteral("Konec"), MenuSoubor);
    // Guard runs the handler through the error handler, so an exception from it is shown instead
    // of reaching the event loop.
    connect(MenuKonec, &QAction::triggered, this, errors_.Guard([this] { MenuKonecClick(); }));

    MenuUpravit = MakeMenu("MenuUpravit", QStringLiteral("Upravit"), bar);
    MenuEditace = MakeAction("MenuEditace", QStringLiteral("Editace položek"), MenuUpravit);
    MenuEditace->setCheckable(true);

    MenuJazyk = MakeMenu("MenuJazyk", QStringLiteral("Jazyk"), bar);
    LangCZ = MakeAction("LangCZ", QStringLiteral("Čeština"), MenuJazyk);
    // Triggering a checkable action toggles it first, so clicking the checked language unchecks
    // it; SelectLanguage then checks it again.
    LangCZ->setCheckable(true);
    connect(LangCZ, &QAction::triggered, this, errors_.Guard([this] { LangCZClick(); }));
    LangENG = MakeAction("LangENG", QStringLiteral("English"), MenuJazyk);
    LangENG->setCheckable(true);
    connect(LangENG, &QAction::triggered, this, errors_.Guard([this] { LangENGClick(); }));

    MenuInfo = MakeMenu("MenuInfo", QStringLiteral("Info"), bar);
    MenuOProgramu = MakeAction("MenuOProgramu", QStringLiteral("O programu"), MenuInfo);
    connect(MenuOProgramu, &QAction::triggered, this,
            errors_.Guard([this] { MenuOProgramuClick(); }));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ImgSave = MakeAction("ImgSave", QStringLiteral("Uložit obrázek do souboru"), PopupMenu1);
    // The request position is in the label's coordinates, so it is mapped to screen coordinates
    // before the popup opens.
    connect(ZobrazObrazek, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ZobrazObrazek->mapToGlobal(at)); });

    // The save dialog is created once and kept; its name filter is set by the caption binding in
    // BindCaptions.
    UlozitSoubor = new QFileDialog(this);
    UlozitSoubor->setObjectName(QStringLiteral("UlozitSoubor"));
    UlozitSoubor->setAcceptMode(QFileDialog::AcceptSave);
    UlozitSoubor->setOption(QFileDialog::HideNameFilterDetails);
}

void TFormHlavni::BindCaptions() {
    TLanguageController& c = DKLanguageController1;
    BindCaption(c, "Caption", this, "windowTitle");
    // Keys take the form "ObjectName.Caption", so changing a control's object name changes which
    // translation entry it reads.
    for (QGroupBox* group : {GroupBox1, GroupBox2, GroupBox3})
        BindCaption(c, group->objectName().toStdString() + ".Caption", group, "title");
    // The explicit element type lets labels and buttons share one list; a braced list of mixed
    // pointer types would not deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ZobrazID,         ZobrazScript,   ZobrazJmeno, ZobrazKategorie, ZobrazPodkategorie,
             ZobrazTypGrafiky, TextZobrazuji,  Zobrazuji,   PocetZaznamu,    HlKategorie,
             HlPodkategorie,   TlTile,         TlArt,       TlGump,          TlVsechno,
             TlHledej,         TlHledatSmazat, TlPridat,    TlUpravit,       TlObrazek,
             TlSmazat})
        BindCaption(c, control->objectName().toStdString() + ".Caption", control, "text");
    for (QMenu* menu : {MenuSoubor, MenuUpravit, MenuJazyk, MenuInfo})
        BindCaption(c, menu->objectName().toStdString() + ".Caption", menu, "title");
    for (QAction* item : {MenuKonec, MenuEditace, LangCZ, LangENG, MenuOProgramu, ImgSave})
        BindCaption(c, item->objectName().toStdString() + ".Caption", item, "text");
    // Column titles have no Qt property, so they bind through a setter on the model; column 0 uses
    // the key DBGrid1.Columns[0].Title.Caption.
    for (int column = 0; column < 2; ++column)
        c.Bind("DBGrid1.Columns[" + std::to_string(column) + "].Title.Caption",
               gridModel_->headerData(column, Qt::Horizontal).toString().toStdString(),
               [this, column](const std::string& text) {
                   gridModel_->setHeaderData(column, Qt::Horizontal, QString::fromStdString(text));
               });
    // The save dialog's one filter: its description is translated, the patterns stay.
    c.Bind("UlozitSoubor.Filter", "Všechny (*.bmp;*.gif;*.png;*.jpg)",
           [this](const std::string& text) {
               // The controller's text is followed by the fixed, space-separated pattern list in
               // the form QFileDialog expects.
               UlozitSoubor->setNameFilter(QString::fromStdString(text) +
                                           QStringLiteral(" (*.bmp *.gif *.png *.jpg)"));
           });
    // Translate runs after every binding is registered, so it reaches all of them.
    c.Translate();
}

void TFormHlavni::FormCreate() {
    langManager_.SetDefaultLanguageId(LanguageCzech);
    langManager_.ScanForLangFiles(
        QDir(programFolder_).filePath(QStringLiteral("Lang")).toStdString(), "*.lng");
    langManager_.SetLanguageId(LanguageCzech);
    // LangCZ is checked directly here, without SelectLanguage; LangENG keeps its unchecked
    // default.
    LangCZ->setChecked(true);

    // The search-by list is filled after the language is set, so it shows that language's texts.
    FillHledatCo();

    // The database path is made from the program folder, which the constructor made absolute, so
    // the working directory does not matter.
    Database->SetDatabaseFileName(
        QDir(programFolder_).filePath(QStringLiteral("orlivo.zdb")).toStdString());
    Database->Open();

    LoadCategories();
}

void TFormHlavni::FormClose() {
    Database->Close();
}

void TFormHlavni::closeEvent(QCloseEvent* event) {
    // The close is accepted even when FormClose throws, so a failing close of the connection does
    // not keep the window open.
    errors_.Run([this] { FormClose(); });
    event->accept();
}

void TFormHlavni::MenuKonecClick() {
    close();
}

// Keeps the two language items checked as a pair and rebuilds the search-by list, whose texts are
// constants rather than bound captions; the refill resets the choice to the empty entry.
void TFormHlavni::SelectLanguage(int languageId) {
    langManager_.SetLanguageId(languageId);
    LangCZ->setChecked(languageId == LanguageCzech);
    LangENG->setChecked(languageId == LanguageEnglish);
    FillHledatCo();
}

void TFormHlavni::LangCZClick() {
    SelectLanguage(LanguageCzech);
}

void TFormHlavni::LangENGClick() {
    SelectLanguage(LanguageEnglish);
}

void TFormHlavni::MenuOProgramuClick() {
    // The about box lives on the stack and shares this window's language manager; exec blocks
    // until it closes.
    TFormOProgramu about(langManager_, errors_, this);
    about.exec();
}

void TFormHlavni::FillHledatCo() {
    HledatCo->clear();
    // The empty first entry is index 0, so the four search kinds take indexes 1 to 4 in the order
    // listed.
    HledatCo->addItem(QString());
    for (const char* name : {"search_id_dec", "search_id_hex", "search_name", "search_name_script"})
        HledatCo->addItem(Constant(name));
}

void TFormHlavni::LoadCategories() {
    const TIniFile categories(
        QDir(programFolder_).filePath(QStringLiteral("orlivocats.ini")).toStdString());
    // Fills HledatCo2, the category list of the search panel.
    LoadSectionKeys(categories, QStringLiteral("kategorie"), *HledatCo2);
}

// Converts the manager's text for the named constant in the language in use.
QString TFormHlavni::Constant(const char* name) const {
    return QString::fromStdString(langManager_.Constant(name));
}
