#pragma once
// TFormHlavni: the catalogue's main window: the item grid, the item panel with its picture, the
// kind buttons, the search panel, the hidden edit-mode controls, and the menus.
//
// Creation runs the start-up sequence (FormCreate): Czech selected with the translations of
// <program folder>/Lang registered, the search-by list filled, the connection "kvitems" opened on
// <program folder>/orlivo.zdb, the category list loaded from <program folder>/orlivocats.ini. An
// error ends the sequence at its step and is shown by the application's error handler; the
// window still opens with what the earlier steps set. Closing the window closes the connection.
#include "platform/component/Component.h"
#include "platform/lang/LanguageController.h"
#include "platform/lang/LanguageManager.h"

#include <QMainWindow>

class QAction;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TErrorHandler;
class TZDBDatabase;

class TFormHlavni : public QMainWindow {
    Q_OBJECT
public:
    // programFolder: where the database, the categories file and the Lang folder are.
    TFormHlavni(const QString& programFolder, TErrorHandler& errors, QWidget* parent = nullptr);
    ~TFormHlavni() override;

    const QString& ProgramFolder() const { return programFolder_; }
    TLanguageManager& LangManager() { return langManager_; }
    TLanguageController& LanguageController() { return DKLanguageController1; }

    // Start-up and shutdown sequences.
    void FormCreate();
    void FormClose();

    // Menu handlers.
    void MenuKonecClick();
    void LangCZClick();
    void LangENGClick();
    void MenuOProgramuClick();

    // Refills the search-by list: an empty entry, then the four search-by texts of the language
    // in use.
    void FillHledatCo();
    // Reloads the category list from the section "kategorie" of the categories file.
    void LoadCategories();

    // Non-visual components.
    TZDBDatabase* Database;

    // Controls.
    QTableView* DBGrid1;
    QGroupBox* GroupBox3;
    QLabel* ZobrazID;
    QLabel* ZobrazScript;
    QLabel* ZobrazJmeno;
    QLabel* ZobrazKategorie;
    QLabel* ZobrazPodkategorie;
    QLabel* ZobrazTypGrafiky;
    QGroupBox* GroupBox2;
    QLabel* ZobrazObrazek;
    QLabel* TextZobrazuji;
    QLabel* Zobrazuji;
    QLabel* PocetZaznamu;
    QPushButton* TlTile;
    QPushButton* TlArt;
    QPushButton* TlGump;
    QPushButton* TlVsechno;
    QGroupBox* GroupBox1;
    QLineEdit* HledatText;
    QComboBox* HledatCo;
    QComboBox* HledatCo2;
    QComboBox* HledatCo3;
    QPushButton* TlHledej;
    QPushButton* TlHledatSmazat;
    QLabel* HlKategorie;
    QLabel* HlPodkategorie;
    QPushButton* TlPridat;
    QPushButton* TlUpravit;
    QPushButton* TlObrazek;
    QPushButton* TlSmazat;
    QLineEdit* UpravitID;
    QLineEdit* UpravitJmeno;
    QLineEdit* UpravitScript;
    QComboBox* UpravitKategorie;
    QComboBox* UpravitPodkategorie;
    QComboBox* UpravitTypGrafiky;

    // Menus.
    QMenu* MenuSoubor;
    QAction* MenuKonec;
    QMenu* MenuUpravit;
    QAction* MenuEditace;
    QMenu* MenuJazyk;
    QAction* LangCZ;
    QAction* LangENG;
    QMenu* MenuInfo;
    QAction* MenuOProgramu;
    QMenu* PopupMenu1;
    QAction* ImgSave;
    QFileDialog* UlozitSoubor;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateComponents();
    void CreateControls();
    void CreateItemPanel(QWidget* client);
    void CreateSearchPanel(QWidget* client);
    void CreateMenus();
    void BindCaptions();
    void SelectLanguage(int languageId);
    QString Constant(const char* name) const;

    QString programFolder_;
    TErrorHandler& errors_;
    TLanguageManager langManager_;
    TLanguageController DKLanguageController1;
    TComponent components_; // owns the non-visual components
    QStandardItemModel* gridModel_;
};
