// The application object: its name, and notify as the last guard against escaping exceptions.
#include "TestSupport.h"

#include "app/Application.h"

#include <QEvent>
#include <QtTest>

#include <stdexcept>

namespace {

TRecordingBoxes boxes;

// An object whose every user event throws, as a handler that forgot its guard would.
class TThrowingObject : public QObject {
public:
    int Events = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        ++Events;
        throw std::runtime_error("unguarded handler");
    }
};

} // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void IsNamedOrlivoDatabase() {
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Orlivo Database"));
    }

    void ExceptionsFromEventsEndInTheErrorBox() {
        boxes.Errors.clear();
        TThrowingObject object;
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(object.Events, 2);
        QCOMPARE(boxes.Errors, (QStringList{QStringLiteral("unguarded handler"),
                                            QStringLiteral("unguarded handler")}));

        QEvent direct(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&object, &direct));
        QCOMPARE(boxes.Errors.size(), 3);
    }
};

int main(int argc, char** argv) {
    TApplication application(argc, argv, &boxes);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "Application_test.moc"
