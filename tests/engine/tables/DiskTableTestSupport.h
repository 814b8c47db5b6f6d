#pragma once
// Disk table tests: a real database file in a temp folder opened through a disk database data
// that makes disk table data objects, one registered session, and cursors on its tables.
#include "RecordTestSupport.h"
#include "TableDataTestSupport.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/DiskRecordManager.h"
#include "engine/tables/DiskTableData.h"

#include <fstream>

class TDiskTestDatabase {
public:
    explicit TDiskTestDatabase(int32_t pageSize = 4096) : path(dir.File("test.zdb")) {
        TZDBDiskDatabaseData(path, false, 8, TZDBPassword(), pageSize, 8).CreateDatabase();
    }
    ~TDiskTestDatabase() {
        if (data) Close();
    }

    void Open(bool multiUser = false) {
        data = std::make_unique<TZDBDiskDatabaseData>(path, false, 8, TZDBPassword(), 4096, 8,
                                                      ZDBDiskTableDataFactory());
        registration = {};
        registration.MultiUser = multiUser;
        data->RegisterSession(registration);
        session = std::make_unique<TTestSession>(registration.SessionID);
        session->multiUser = multiUser;
        if (readInPlace)
            data->PageManager().StartReadingInPlace();
        else
            data->PageManager().StopReadingInPlace();
    }
    void Close() {
        data->UnregisterSession(registration);
        data.reset();
    }
    void Reopen() {
        Close();
        Open();
    }
    TZDBDiskTableData& Table(const std::string& name = "kvitems") {
        return static_cast<TZDBDiskTableData&>(data->GetTableData(name));
    }
    // A cursor of the session over a record buffer of the fields.
    TZDBTableCursor Cursor(std::vector<uint8_t>& buffer) {
        TZDBTableCursor cursor;
        cursor.Session = session.get();
        cursor.Buffer = buffer.data();
        cursor.ConnectionSlot = registration.ConnectionSlot;
        return cursor;
    }

    // Creates the table with these fields and no indexes or constraints, then closes the
    // database.
    void CreateTable(const TTestFields& fields, const std::string& name = "kvitems") {
        Open();
        std::vector<uint8_t> buffer = fields.NewRecord();
        TZDBTableCursor creator = Cursor(buffer);
        Table(name).CreateTable(creator, fields.defs, TZDBIndexDefs(), TZDBConstraintDefs());
        Close();
    }

    // Raw bytes of the file, for damage done on purpose while the database is closed.
    void WriteBytes(int64_t offset, const std::vector<uint8_t>& bytes) const {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Where a page starts in the file (the front area precedes the pages).
    int64_t PageOffset(int32_t pageNo) const {
        return data->PageManager().Front().PageOffset(pageNo);
    }

    // On: every single-user opening reads pages in place (the file mapped); off: the ordinary
    // way.
    bool readInPlace = true;
    TTestTempDir dir;
    std::string path;
    std::unique_ptr<TZDBDiskDatabaseData> data;
    TZDBSessionRegistration registration;
    std::unique_ptr<TTestSession> session;
};

// Adds records with these cislo values as a cursor adds them: the state re-read, autoincrement
// values assigned, the record inserted. False when an insert is refused.
inline bool InsertAsCursor(TZDBDiskTableData& table, TZDBTableCursor& cursor,
                           const TTestFields& fields, const std::vector<int32_t>& values) {
    for (int32_t value : values) {
        std::vector<uint8_t> fresh = fields.NewRecord();
        fields.SetInteger(fresh, "cislo", value);
        std::memcpy(cursor.Buffer, fresh.data(), fresh.size());
        table.RefreshState(cursor.Session->SessionID());
        table.FieldManager().AssignAutoincValues(cursor.Session, cursor.Buffer);
        if (!table.InsertRecord(cursor)) return false;
    }
    return true;
}

// The table "kvitems" as another process opens it: its own database data on the file, a
// registered session and a cursor over `record`. Close() lets it go; a child that dies instead
// leaves it open.
class TOtherProcessTable {
public:
    TOtherProcessTable(const std::string& path, bool multiUser, std::vector<uint8_t>& record,
                       bool exclusive = false)
        : data(path, false, 8, TZDBPassword(), 4096, 8, ZDBDiskTableDataFactory()),
          session(Register(multiUser)),
          table(static_cast<TZDBDiskTableData&>(data.GetTableData("kvitems"))) {
        session.multiUser = multiUser;
        cursor.Session = &session;
        cursor.Buffer = record.data();
        cursor.ConnectionSlot = registration.ConnectionSlot;
        cursor.Exclusive = exclusive;
        table.OpenForCursor(cursor);
    }
    void Close() {
        table.CloseForCursor(cursor);
        data.UnregisterSession(registration);
    }

    TZDBDiskDatabaseData data;
    TZDBSessionRegistration registration;
    TTestSession session;
    TZDBDiskTableData& table;
    TZDBTableCursor cursor;

private:
    int32_t Register(bool multiUser) {
        registration.MultiUser = multiUser;
        data.RegisterSession(registration);
        return registration.SessionID;
    }
};

// Runs in a child process: opens the database in multi-user mode and adds records with these
// cislo values to the table "kvitems", each committed at once, as a cursor adds them.
// Exit status 0 on success.
inline int InsertInAnotherProcess(const std::string& path, const TTestFields& fields,
                                  const std::vector<int32_t>& values) {
    try {
        std::vector<uint8_t> record = fields.NewRecord();
        TOtherProcessTable other(path, true, record);
        if (!InsertAsCursor(other.table, other.cursor, fields, values)) return 2;
        other.Close();
        return 0;
    } catch (...) {
        return 1;
    }
}
