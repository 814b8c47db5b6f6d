// The about box: version line, links, closing, and its opening from the main window's menu.
#include "TestSupport.h"

#include "app/FormHlavni.h"
#include "app/FormOProgramu.h"
#include "app/LinkLabel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

// Stands in for the browser: records the addresses the links ask for.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses in the order the links asked for them; the link test compares the whole list, so
    // order counts.
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls the handler slot by the name passed to setUrlHandler ("Open"), so
    // this slot's name must stay in step with that string.
    void Open(const QUrl& url) { Opened << url; }
};

class FormOProgramuTest : public QObject {
    Q_OBJECT

private:
    // The note neither wraps nor scrolls: every line must fit the memo's visible area.
    static void VerifyNoteFits(TFormOProgramu& about) {
        about.show(); // lays the memo out
        // Splitting on '\n' measures each paragraph line on its own, since the memo must not wrap
        // any of them.
        const QStringList lines = about.Memo1->toPlainText().split(QLatin1Char('\n'));
        const QFontMetrics metrics = about.Memo1->fontMetrics();
        const QRect visible = about.Memo1->viewport()->rect();
        // Each line's pixel width plus an 8 px margin must fit, e.g. a 300 px wide viewport holds
        // lines of at most 292 px; the failing line is printed.
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) + 8 <= visible.width(), qPrintable(line));
        // The whole note must fit without scrolling: five lines at 15 px spacing need a viewport
        // at least 83 px high.
        QVERIFY(lines.size() * metrics.lineSpacing() + 8 <= visible.height());
        // Every label must show its full text at its fixed width; a failure names the label.
        for (const QLabel* label : about.findChildren<QLabel*>())
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
    }

    // One engine for the test object's whole life, so every slot's windows find the engine their
    // connection uses.
    TEngineScope engine_;

private slots:
    // With an empty program folder there is no Lang file, so the box shows its built-in Czech
    // texts.
    void ShowsNameVersionAndNote() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        // The box takes the main window's language manager, so it shows whatever language that
        // window has chosen.
        TFormOProgramu about(form.LangManager(), errors, &form);
        QCOMPARE(about.windowTitle(), QStringLiteral("O programu"));
        QCOMPARE(about.TextJmeno->text(), QStringLiteral("Orlivo Database"));
        QCOMPARE(about.TextVerze->text(), QStringLiteral("Verze 1.1.0"));
        QCOMPARE(about.TlZavrit->text(), QStringLiteral("Zavřít"));
        QVERIFY(about.Memo1->isReadOnly());
        const QStringList lines = about.Memo1->toPlainText().split(QLatin1Char('\n'));
        // Five lines: two paragraphs separated by the empty fourth line.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0],
                 QStringLiteral("Tento program slouží pouze k uložení obrázků do databáze."));
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[4], QStringLiteral("Použít ho lze jako offline prohlížeč nové grafiky."));
        VerifyNoteFits(about);
        QVERIFY(about.Label1->font().bold());
        // Bold text and a pointing-hand cursor are what mark Label1 as a link.
        QCOMPARE(about.Label1->cursor().shape(), Qt::PointingHandCursor);
    }

    // A box made after the main window switched to English picks up English from the shared
    // manager.
    void VersionFollowsTheLanguage() {
        TProgramFolder folder;
        // The shipped English file goes into the folder's Lang subfolder, where the main window
        // looks for translations.
        folder.CopyShipped(QStringLiteral("Lang/English.lng"));
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.LangENG->trigger();
        TFormOProgramu about(form.LangManager(), errors, &form);
        QCOMPARE(about.TextVerze->text(), QStringLiteral("Version 1.1.0"));
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.TlZavrit->text(), QStringLiteral("Close"));
        // Four line breaks mean the English note also has five lines, and it must fit the same
        // memo.
        QCOMPARE(about.Memo1->toPlainText().count(QLatin1Char('\n')), 4);
        VerifyNoteFits(about);
    }

    void LinksOpenTheirAddresses() {
        TUrlRecorder browser;
        // Redirects https addresses to the recorder so a click opens no browser; the handler is
        // unset again before the recorder is destroyed.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "Open");
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        TFormOProgramu about(form.LangManager(), errors, &form);
        // Shown so the labels have a size and position for the simulated clicks.
        about.show();
        QTest::mouseClick(about.Label1, Qt::LeftButton);
        QTest::mouseClick(about.Label2, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Label1 must open WebServeru and Label2 WebKomunity, in that order.
        QCOMPARE(browser.Opened, (QList<QUrl>{QUrl(TFormOProgramu::WebServeru),
                                              QUrl(TFormOProgramu::WebKomunity)}));
        QVERIFY(QUrl(TFormOProgramu::WebServeru).isValid());
    }

    void CloseButtonEndsTheBox() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        TFormOProgramu about(form.LangManager(), errors, &form);
        about.show();
        // Close must hide the box and end it as accepted, not rejected.
        QTest::mouseClick(about.TlZavrit, Qt::LeftButton);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    // The menu runs the box modally, so trigger() blocks; the zero-delay timer queued first runs
    // inside the box's own event loop, finds it as the active modal widget, reads its version and
    // clicks Close, letting trigger() return.
    void MenuShowsTheBoxModallyAndReleasesIt() {
        TProgramFolder folder;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TFormHlavni form(folder.Path(), errors);
        form.show();
        QString shownVersion;
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<TFormOProgramu*>(QApplication::activeModalWidget());
            QVERIFY(about);
            shownVersion = about->TextVerze->text();
            about->TlZavrit->click();
        });
        form.MenuOProgramu->trigger();
        QCOMPARE(shownVersion, QStringLiteral("Verze 1.1.0"));
        // Once closed, no about box is left among the main window's children.
        QVERIFY(form.findChildren<TFormOProgramu*>().isEmpty());
        QCOMPARE(boxes.Errors.size(), 1); // the missing database only
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(FormOProgramuTest)
#include "FormOProgramu_test.moc"
