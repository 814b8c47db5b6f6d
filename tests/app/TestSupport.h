#pragma once
// Shared pieces of the catalogue's window tests: message boxes that record instead of blocking,
// a throw-away program folder, and the engine the windows' connection needs.
#include "app/ErrorHandler.h"
#include "app/MessageBoxes.h"
#include "client/Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TRecordingBoxes : public IMessageBoxes {
public:
    void ShowMessage(const QString& text) override { Messages << text; }
    void ShowError(const QString& text) override { Errors << text; }

    QStringList Messages;
    QStringList Errors;
};

// A program folder of its own for one test: nothing in it until the test writes files.
class TProgramFolder {
public:
    TProgramFolder() { QVERIFY(dir_.isValid()); }

    QString Path() const { return dir_.path(); }
    QString FilePath(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

    void Write(const QString& relative, const QByteArray& content) const {
        const QString path = FilePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    // A file the build ships beside the program, copied from the source tree's data folder.
    void CopyShipped(const QString& relative) const {
        QFile shipped(ShippedDataPath(relative));
        QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(shipped.fileName()));
        Write(relative, shipped.readAll());
    }

    static QString ShippedDataPath(const QString& relative) {
        return QDir(QStringLiteral(ORLIVO_DATA_DIR)).filePath(relative);
    }

private:
    QTemporaryDir dir_;
};

// The process-wide engine, started for the whole test program (the windows' connection lives in
// its default session).
class TEngineScope {
public:
    TEngineScope() : engine_(std::make_unique<TZDBEngine>()) {}

private:
    std::unique_ptr<TZDBEngine> engine_;
};
