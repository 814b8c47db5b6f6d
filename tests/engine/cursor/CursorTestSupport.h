#pragma once
// Cursor tests: a database file in a temp folder, engine sessions on it (each with the database
// data list of "its process"), and local cursors on an item-like table with an autoincrement
// key, an indexed number, a name and a picture.
#include "engine/base/ZDBException.h"
#include "engine/cursor/LocalCursor.h"
#include "engine/session/EngineErrorOf.h"
#include "engine/session/LocalSession.h"
#include "engine/storage/DatabaseDataList.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/SystemFilesTestSupport.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/TableFactories.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// Field numbers of the item table.
enum : int32_t { fId = 0, fCislo = 1, fJmeno = 2, fObrazek = 3 };

struct TItemTableDefs {
    TItemTableDefs() {
        fields.AddFieldDef().Name = "id";
        fields.GetFieldDef(fId).SetDataType(aftAutoInc, 0);
        fields.AddFieldDef().Name = "cislo";
        fields.GetFieldDef(fCislo).SetDataType(aftInteger, 0);
        fields.AddFieldDef().Name = "jmeno";
        fields.GetFieldDef(fJmeno).SetDataType(aftString, 30);
        fields.AddFieldDef().Name = "obrazek";
        fields.GetFieldDef(fObrazek).SetDataType(aftBlob, 0);
        fields.CalculateOffsets();
        TZDBIndexDef& byCislo = indexes.AddIndexDef();
        byCislo.Name = "ByCislo";
        byCislo.SetColumns({"cislo"}, {"ASC"}, {"CASE"});
        constraints.AddNotNull().TargetName = "cislo";
    }
    TZDBFieldDefs fields;
    TZDBIndexDefs indexes;
    TZDBConstraintDefs constraints;
};

// One process's view of the database: its own database data list and sessions.
class TCursorProcess {
public:
    explicit TCursorProcess(std::string path) : path_(std::move(path)) {}

    std::unique_ptr<TZDBLocalSession> Connect(bool multiUser = false) {
        auto session = std::make_unique<TZDBLocalSession>(databases);
        session->Settings().DatabaseName = "items";
        session->Settings().DatabaseFileName = path_;
        session->Settings().MaxConnections = kDefaultSlots;
        session->Settings().MultiUser = multiUser;
        session->SetConnected(true);
        if (auto* disk = dynamic_cast<TZDBDiskDatabaseData*>(session->DatabaseData()))
            ShortenWaits(*disk);
        return session;
    }
    void CreateDatabase() {
        TZDBLocalSession creator(databases);
        creator.Settings().DatabaseName = "items";
        creator.Settings().DatabaseFileName = path_;
        creator.Settings().MaxConnections = kDefaultSlots;
        creator.CreateDatabase();
    }

    TZDBDatabaseDataList databases{ZDBTableFactories()};

private:
    std::string path_;
};

// A cursor with a record buffer of its own, the table's lock waits shortened.
struct TTestCursor {
    explicit TTestCursor(TZDBLocalSession& session, const std::string& table = "kvitems")
        : cursor(session) {
        cursor.Settings().TableName = table;
        cursor.LockWaits = {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}};
    }
    void Open() {
        cursor.Open(nullptr, nullptr, nullptr);
        buffer.assign(static_cast<size_t>(cursor.BufferSize()), 0);
        cursor.SetBuffer(buffer.data());
    }
    // A new record with the given values, posted; the cursor's result code.
    int32_t Add(int32_t cislo, const std::string& jmeno) {
        NewRecord();
        Set(fCislo, cislo);
        SetText(fJmeno, jmeno);
        cursor.Post(true);
        return cursor.ResultCode();
    }
    void NewRecord() {
        cursor.InitRecord(buffer.data(), true);
        cursor.SetBookmark(buffer.data(), TZDBRecordID{}, bfInserted);
    }
    void Set(int32_t field, int32_t value) {
        TZDBVariant v;
        v.SetAsInteger(value);
        cursor.SetFieldValue(field, v, 10004);
    }
    void SetText(int32_t field, const std::string& value) {
        TZDBVariant v;
        v.SetAsString(value);
        cursor.SetFieldValue(field, v, 10004);
    }
    int32_t Int(int32_t field) const { return cursor.GetFieldValue(field, 10000).AsInteger(); }
    std::string Text(int32_t field) const { return cursor.GetFieldValue(field, 10000).AsString(); }
    // Every record's number in the cursor's order from the first.
    std::vector<int32_t> Cislos() {
        std::vector<int32_t> seen;
        cursor.First();
        while (cursor.GetRecord(grmNext) == grrFound)
            seen.push_back(Int(fCislo));
        return seen;
    }
    // Positions on the record with this number (physical order); false when there is none.
    bool Find(int32_t cislo) {
        cursor.First();
        while (cursor.GetRecord(grmNext) == grrFound)
            if (Int(fCislo) == cislo) return true;
        return false;
    }

    TZDBLocalCursor cursor;
    std::vector<uint8_t> buffer;
};
