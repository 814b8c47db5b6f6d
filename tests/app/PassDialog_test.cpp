// The password dialog: its texts, an emptied edit on every showing, and what OK and Cancel return.
#include "app/PassDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

class PassDialogTest : public QObject {
    Q_OBJECT

    // Answers the modal dialog once it runs: types the text, then OK or Cancel.
    static void AnswerLater(TZDBPassDialog& dialog, const QString& text, bool ok) {
        QTimer::singleShot(0, &dialog, [&dialog, text, ok] {
            QVERIFY(dialog.Pass()->text().isEmpty());
            dialog.Pass()->setText(text);
            ok ? dialog.accept() : dialog.reject();
        });
    }

private slots:
    void ShowsItsTexts() {
        TZDBPassDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Database authentication"));
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Password:")));
        QCOMPARE(dialog.Pass()->objectName(), QStringLiteral("Pass"));
        QCOMPARE(dialog.Pass()->echoMode(), QLineEdit::Password);
    }

    void OkReturnsTheTextAndCancelReturnsNothing() {
        TZDBPassDialog dialog;
        QString password = QStringLiteral("unchanged");
        AnswerLater(dialog, QStringLiteral("tajne"), true);
        QVERIFY(dialog.Execute(QStringLiteral("kvitems"), password));
        QCOMPARE(password, QStringLiteral("tajne"));

        // Shown again, the edit starts empty; Cancel leaves the caller's text alone.
        password = QStringLiteral("unchanged");
        AnswerLater(dialog, QStringLiteral("jine"), false);
        QVERIFY(!dialog.Execute(QStringLiteral("kvitems"), password));
        QCOMPARE(password, QStringLiteral("unchanged"));
    }
};

QTEST_MAIN(PassDialogTest)
#include "PassDialog_test.moc"
