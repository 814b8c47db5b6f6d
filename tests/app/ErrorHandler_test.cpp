// The application-level error handler: every exception ends in one error box, none escapes.
#include "TestSupport.h"

#include "app/ErrorHandler.h"
#include "client/Database.h"
#include "engine/base/ZDBException.h"
#include "platform/component/DatabaseError.h"

#include <QPushButton>
#include <QtTest>

#include <stdexcept>

// Each test gives TErrorHandler a recording set of boxes and checks what reaches them.
class ErrorHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsTheMessageOfEveryKindOfException() {
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        // The engine's exception shows as its message, " - Native error: ", then its code.
        QVERIFY(!errors.Run([] { throw EZDBException("Database is locked", 20230); }));
        QVERIFY(!errors.Run([] { throw std::runtime_error("plain"); }));
        // A thrown value that is not an exception class still yields exactly one box, "Unknown
        // exception".
        QVERIFY(!errors.Run([] { throw 42; }));
        // Run reports true only when the callable returns without throwing.
        QVERIFY(errors.Run([] {}));
        QCOMPARE(boxes.Errors,
                 (QStringList{QStringLiteral("Database is locked - Native error: 20230"),
                              QStringLiteral("plain"), QStringLiteral("Unknown exception")}));
        QVERIFY(boxes.Messages.isEmpty());
    }

    void NamedComponentErrorsCarryTheName() {
        TEngineScope engine;
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        TComponent owner;
        auto* db = new TZDBDatabase(&owner);
        db->SetName("Database");
        // An error raised with a named component gets the name and ": " in front of its message.
        errors.Run([&] { DatabaseError("Database name missing", db); });
        QCOMPARE(boxes.Errors, QStringList{QStringLiteral("Database: Database name missing")});
    }

    void GuardedSlotsKeepExceptionsOutOfTheEventLoop() {
        TRecordingBoxes boxes;
        TErrorHandler errors(boxes);
        QPushButton button;
        int runs = 0;
        // Guard wraps the slot, so each click's exception becomes a box and the second click still
        // runs.
        QObject::connect(&button, &QPushButton::clicked, &button, errors.Guard([&] {
            ++runs;
            throw std::runtime_error("from a click");
        }));
        button.click();
        button.click();
        QCOMPARE(runs, 2);
        QCOMPARE(boxes.Errors.size(), 2);
        QCOMPARE(boxes.Errors.first(), QStringLiteral("from a click"));
    }

    // Even when showing the error throws, Run returns false instead of letting the exception out.
    void AFailingErrorBoxDoesNotThrow() {
        struct TBrokenBoxes : IMessageBoxes {
            void ShowMessage(const QString&) override {}
            void ShowError(const QString&) override { throw std::runtime_error("box failed"); }
        } boxes;
        TErrorHandler errors(boxes);
        QVERIFY(!errors.Run([] { throw std::runtime_error("x"); }));
    }
};

QTEST_MAIN(ErrorHandlerTest)
#include "ErrorHandler_test.moc"
