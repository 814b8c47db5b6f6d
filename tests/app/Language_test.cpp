// The language menu: Czech built in, English from a translation file in <program folder>/Lang.
#include "TestSupport.h"

#include "app/FormHlavni.h"
#include "app/FormOProgramu.h"
#include "app/LanguageConstants.h"
#include "platform/lang/Translation.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

class LanguageTest : public QObject {
    Q_OBJECT

private:
    // Item texts in list order, including the empty first entry, so a whole list can be compared
    // at once.
    static QStringList Items(const QComboBox* list) {
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        return items;
    }

    // The built-in Czech search choices; both the switch-back test and the no-translation tests
    // expect exactly these.
    static const QStringList CzechSearchBy;
    TEngineScope engine_;

private slots:
    // Switches to English and back, checking that the two language actions act as a pair and that
    // every kind of text follows: captions, titles, menus, search choices and grid headers.
    void EnglishFromTheLangFolderAndBack() {
        TProgramFolder folder;
        folder.CopyShipped(QStringLiteral("Lang/English.lng"));
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        // Even with English available, the window starts in Czech.
        QCOMPARE(form.LangManager().LanguageId(), LanguageCzech);
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Hledej"));

        // Triggering LangENG loads the translation found in the Lang folder.
        form.LangENG->trigger();
        QVERIFY(form.LangENG->isChecked());
        QVERIFY(!form.LangCZ->isChecked());
        QCOMPARE(form.LangManager().LanguageId(), LanguageEnglish);
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Search"));
        QCOMPARE(form.GroupBox1->title(), QStringLiteral(" Search : "));
        QCOMPARE(form.TlVsechno->text(), QStringLiteral("All"));
        QCOMPARE(form.MenuJazyk->title(), QStringLiteral("Language"));
        QCOMPARE(form.MenuKonec->text(), QStringLiteral("Exit"));
        // The first, empty search choice stays empty in English.
        QCOMPARE(Items(form.HledatCo),
                 (QStringList{QString(), QStringLiteral("Item ID (dec)"),
                              QStringLiteral("Item ID (hex)"), QStringLiteral("Item name"),
                              QStringLiteral("Script name")}));

        // Back in Czech, the built-in texts return everywhere, down to the grid's first column
        // header.
        form.LangCZ->trigger();
        QVERIFY(form.LangCZ->isChecked());
        QVERIFY(!form.LangENG->isChecked());
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Hledej"));
        QCOMPARE(form.GroupBox1->title(), QStringLiteral(" Hledat : "));
        QCOMPARE(form.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("ID (dec)"));
        QCOMPARE(Items(form.HledatCo), CzechSearchBy);
        // Switching languages adds no error of its own.
        QCOMPARE(boxes.Errors.size(), 1); // the missing database only
    }

    // With no translation file, the English action still becomes checked but the language stays
    // Czech, and neither an error nor a message is shown.
    void WithoutLangFolderEnglishKeepsCzechTexts() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LangENG->trigger();
        QVERIFY(form.LangENG->isChecked());
        QVERIFY(!form.LangCZ->isChecked());
        QCOMPARE(form.LangManager().LanguageId(), LanguageCzech);
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Hledej"));
        QCOMPARE(form.GroupBox3->title(), QStringLiteral(" Informace o itemu : "));
        QCOMPARE(Items(form.HledatCo), CzechSearchBy);
        QCOMPARE(boxes.Errors.size(), 1);
        QVERIFY(boxes.Messages.isEmpty());
    }

    // Three files that must not be used: one without a [Language] section, one in a subfolder of
    // Lang, and one in the program folder itself; the caption stays Czech.
    void BrokenOrMisplacedTranslationsAreIgnored() {
        TProgramFolder folder;
        folder.Write(QStringLiteral("Lang/NoHeader.lng"), "[Constants]\nshow=All\n");
        folder.Write(QStringLiteral("Lang/Sub/English.lng"),
                     "[Language]\nId=1033\n[FormHlavni]\nTlHledej.Caption=Search\n");
        folder.Write(QStringLiteral("English.lng"),
                     "[Language]\nId=1033\n[FormHlavni]\nTlHledej.Caption=Search\n");
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LangENG->trigger();
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Hledej"));
        QCOMPARE(boxes.Errors.size(), 1);
    }

    // Keys a translation lacks keep their Czech texts, and a line without '=' is skipped without
    // rejecting the rest of the file.
    void PartialTranslationKeepsBuiltInTextsForTheRest() {
        TProgramFolder folder;
        folder.Write(QStringLiteral("Lang/Partial.lng"), "[Language]\nId=1033\n"
                                                         "[Constants]\nsearch_name=Item name\n"
                                                         "bad line without equals\n"
                                                         "[FormHlavni]\nTlHledej.Caption=Search\n");
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LangENG->trigger();
        QCOMPARE(form.TlHledej->text(), QStringLiteral("Search"));
        // The file has no caption for TlHledatSmazat, so its Czech text stays.
        QCOMPARE(form.TlHledatSmazat->text(), QStringLiteral("Smazat"));
        // Only search_name is translated, so only the fourth choice changes.
        QCOMPARE(Items(form.HledatCo),
                 (QStringList{QString(), QStringLiteral("ID itemu (dec)"),
                              QStringLiteral("ID itemu (hex)"), QStringLiteral("Item name"),
                              QStringLiteral("Jméno ve scriptu")}));
    }

    // The shipped English file has a text for every caption of both windows and every constant.
    void ShippedEnglishCoversEveryCaptionAndConstant() {
        // Loaded straight from the source tree's data folder, not through a program folder.
        const auto english =
            TTranslation::Load(TProgramFolder::ShippedDataPath("Lang/English.lng").toStdString());
        QVERIFY(english);
        QCOMPARE(english->LanguageId(), LanguageEnglish);
        // Every built-in constant name must have an English text; a failure names the constant.
        for (const auto& [name, text] : BuiltInLanguageConstants())
            QVERIFY2(english->Constant(name), name.c_str());

        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        TFormOProgramu about(form.LangManager(), errors, &form);
        // Each window's controller lists its section and every caption key it sets; the English
        // file must have a text for each, and a failure names section and key.
        for (TLanguageController* controller :
             {&form.LanguageController(), &about.LanguageController()})
            for (const std::string& key : controller->Keys())
                QVERIFY2(english->Text(controller->Section(), key),
                         (controller->Section() + " " + key).c_str());
    }

    // English captions fit the fixed layout as the Czech ones do.
    void EnglishCaptionsFitTheirControls() {
        TProgramFolder folder;
        folder.CopyShipped(QStringLiteral("Lang/English.lng"));
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LangENG->trigger();
        // English label texts must fit the labels' fixed widths just as the Czech ones do.
        for (QLabel* label : form.findChildren<QLabel*>())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
        // Buttons need 12 px beyond the text for their frame, so a 75 px button holds at most 63
        // px of text.
        for (QPushButton* button : form.findChildren<QPushButton*>())
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 12 <=
                         button->width(),
                     qPrintable(button->objectName()));
    }
};

// The first entry is the empty choice, as in the English list.
const QStringList LanguageTest::CzechSearchBy = {
    QString(), QStringLiteral("ID itemu (dec)"), QStringLiteral("ID itemu (hex)"),
    QStringLiteral("Jméno itemu"), QStringLiteral("Jméno ve scriptu")};

QTEST_MAIN(LanguageTest)
#include "Language_test.moc"
