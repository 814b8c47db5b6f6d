// The main window's start-up and shutdown, its controls, and the category list.
#include "TestSupport.h"

#include "app/FormHlavni.h"
#include "client/Database.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// Each test builds the main window over a temporary program folder and checks its controls, its
// connection settings or its category list.
class FormHlavniTest : public QObject {
    Q_OBJECT

private:
    // Collects a combo box's entries in order, for comparing whole lists.
    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }

    // Kept for the life of the test object, so every window built in the tests has the engine
    // available.
    TEngineScope engine_;

private slots:
    void StartWithoutDatabaseShowsOneErrorAndFillsTheSearchList() {
        TProgramFolder folder;
        folder.CopyShipped(QStringLiteral("orlivocats.ini"));
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.show();

        // With no database file in the folder, start-up yields exactly this one error, naming the
        // expected file path.
        QCOMPARE(boxes.Errors,
                 QStringList{QStringLiteral("Database: Database file '%1' does not exist")
                                 .arg(folder.FilePath(QStringLiteral("orlivo.zdb")))});
        QVERIFY(boxes.Messages.isEmpty());
        QVERIFY(form.isVisible());
        QVERIFY(!form.Database->Connected());
        // The search list is filled even though the connection failed, and its first entry is
        // empty.
        QCOMPARE(Items(form.HledatCo),
                 (QStringList{QString(), QStringLiteral("ID itemu (dec)"),
                              QStringLiteral("ID itemu (hex)"), QStringLiteral("Jméno itemu"),
                              QStringLiteral("Jméno ve scriptu")}));
        QVERIFY(form.LangCZ->isChecked());
        QVERIFY(!form.LangENG->isChecked());
        // The start stopped at the connection: the category list and the labels are untouched.
        QCOMPARE(form.HledatCo2->count(), 0);
        QCOMPARE(form.ZobrazID->text(), QStringLiteral("ID"));
        QCOMPARE(form.PocetZaznamu->text(), QStringLiteral("Počet záznamů:"));
        QCOMPARE(form.Zobrazuji->text(), QStringLiteral("Všechno"));
    }

    // Checks the connection's settings only; the window is never shown, so nothing here depends on
    // connecting.
    void ConnectionKeepsItsDesignSettings() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        const TZDBDatabase& db = *form.Database;
        QCOMPARE(db.Name(), std::string("Database"));
        QCOMPARE(db.DatabaseName(), std::string("kvitems"));
        QCOMPARE(db.DatabaseFileName(),
                 folder.FilePath(QStringLiteral("orlivo.zdb")).toStdString());
        QCOMPARE(db.SessionName(), std::string("Default"));
        QVERIFY(!db.Exclusive());
        QVERIFY(!db.KeepConnection());
        QCOMPARE(db.MaxConnections(), 1);
        QVERIFY(!db.MultiUser());
        // Temporary files are off and one connection is allowed, with no exclusive or multi-user
        // access.
        QVERIFY(db.DisableTempFiles());
    }

    void WindowHasItsCaptionsAndFixedClientArea() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Orlivo Database"));
        QCOMPARE(form.centralWidget()->size(), QSize(673, 529));
        // Equal minimum and maximum sizes, with no maximize button, keep the window at the fixed
        // client size checked above.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));

        QCOMPARE(form.GroupBox3->title(), QStringLiteral(" Informace o itemu : "));
        QCOMPARE(form.GroupBox2->title(), QStringLiteral(" Obrázek : "));
        QCOMPARE(form.GroupBox1->title(), QStringLiteral(" Hledat : "));
        QCOMPARE(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("ID (dec)"));
        QCOMPARE(form.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("ID (hex)"));
        QCOMPARE(form.DBGrid1->model()->rowCount(), 0);
        QCOMPARE(form.TextZobrazuji->text(), QStringLiteral("Zobrazuji:"));
        QCOMPARE(form.TlVsechno->text(), QStringLiteral("Všechno"));
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Hledej"));
        QCOMPARE(form.TlHledatSmazat->text(), QStringLiteral("Smazat"));
        QCOMPARE(form.HlKategorie->text(), QStringLiteral("Kategorie :"));
        QCOMPARE(form.HlPodkategorie->text(), QStringLiteral("Podkategorie :"));
        QCOMPARE(form.ImgSave->text(), QStringLiteral("Uložit obrázek do souboru"));
        QCOMPARE(form.MenuEditace->text(), QStringLiteral("Editace položek"));
        QVERIFY(form.MenuEditace->isCheckable());

        // Edit mode's controls are hidden; the update button is also disabled.
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 form.TlPridat, form.TlUpravit, form.TlObrazek, form.TlSmazat, form.UpravitID,
                 form.UpravitJmeno, form.UpravitScript, form.UpravitKategorie,
                 form.UpravitPodkategorie, form.UpravitTypGrafiky})
            QVERIFY2(!hidden->isVisible(), qPrintable(hidden->objectName()));
        // Besides being hidden, the update button starts disabled.
        QVERIFY(!form.TlUpravit->isEnabled());
        // The graphics type list starts with an empty entry before its three kinds.
        QCOMPARE(Items(form.UpravitTypGrafiky),
                 (QStringList{QString(), QStringLiteral("Tile"), QStringLiteral("Art"),
                              QStringLiteral("Gump")}));
        QCOMPARE(form.TlObrazek->text(), QStringLiteral("Změnit obrázek"));
    }

    void ControlsStayInsideTheWindowAndDoNotOverlap() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        QWidget* client = form.centralWidget();
        // Only these controls are checked; the hidden edit controls are left out.
        const QList<QWidget*> shown = {form.DBGrid1,       form.GroupBox3, form.GroupBox2,
                                       form.TextZobrazuji, form.Zobrazuji, form.PocetZaznamu,
                                       form.TlTile,        form.TlArt,     form.TlGump,
                                       form.TlVsechno,     form.GroupBox1};
        for (QWidget* w : shown)
            QVERIFY2(client->rect().contains(w->geometry()), qPrintable(w->objectName()));
        // Every pair is compared once, and a failure names both controls.
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                         qPrintable(shown[i]->objectName() + " / " + shown[j]->objectName()));
        // Every caption fits its control in the window's font.
        for (QLabel* label : form.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                         qPrintable(label->objectName()));
    }

    void CategoriesAreListedSorted() {
        TProgramFolder folder;
        // Only the keys of [kategorie] are listed; the keys of the [Zbrane] section do not appear
        // in the list.
        folder.Write(QStringLiteral("orlivocats.ini"),
                     "[kategorie]\nZbroje=\nZbrane=\nLektvary=\n[Zbrane]\nSekery=\nMece=\n");
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LoadCategories();
        QCOMPARE(Items(form.HledatCo2),
                 (QStringList{QStringLiteral("Lektvary"), QStringLiteral("Zbrane"),
                              QStringLiteral("Zbroje")}));
        // The list is filled but nothing in it is selected.
        QCOMPARE(form.HledatCo2->currentText(), QString());
    }

    void MissingCategoriesFileOrSectionGivesAnEmptyListWithoutMessage() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        // An entry added beforehand checks that loading clears the list before it fills it.
        form.HledatCo2->addItem(QStringLiteral("stale"));
        form.LoadCategories();
        QCOMPARE(form.HledatCo2->count(), 0);

        // A file with no [kategorie] section also leaves the list empty.
        folder.Write(QStringLiteral("orlivocats.ini"), "[Zbrane]\nSekery=\n");
        form.LoadCategories();
        QCOMPARE(form.HledatCo2->count(), 0);
        // The one box is the start-up error about the database; loading adds none.
        QCOMPARE(boxes.Errors.size(), 1); // the missing database only
        QVERIFY(boxes.Messages.isEmpty());
    }

    void ShippedCategoriesFileIsSortedOnLoad() {
        TProgramFolder folder;
        folder.CopyShipped(QStringLiteral("orlivocats.ini"));
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LoadCategories();
        const QStringList items = Items(form.HledatCo2);
        // Checks only that there are at least 8 entries and the relative order of two of them, not
        // the whole file's contents.
        QVERIFY(items.size() >= 8);
        QVERIFY(items.indexOf(QStringLiteral("Zbraně")) >= 0);
        QVERIFY(items.indexOf(QStringLiteral("Zbraně")) < items.indexOf(QStringLiteral("Zbroje")));
    }

    void ClosingClosesTheConnectionQuietly() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.show();
        // The quit menu item hides the window and leaves the database disconnected.
        form.MenuKonec->trigger();
        QVERIFY(!form.isVisible());
        QVERIFY(!form.Database->Connected());
        // Closing adds no box; the one error is the missing database from start-up.
        QCOMPARE(boxes.Errors.size(), 1);
    }
};

QTEST_MAIN(FormHlavniTest)
#include "FormHlavni_test.moc"
