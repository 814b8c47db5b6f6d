#pragma once
// What the table benchmarks share: a table session for the table layer alone, thread CPU time,
// and a disk or built-in database holding one table opened for a cursor of that session.
#include "BenchReport.h"
#include "BenchSqlite.h"

#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskDatabaseData.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/TableSession.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

// Thread CPU seconds: the machine is shared, and elapsed time would count other programs.
inline double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The thread CPU seconds work takes, started with the heap's free memory given back.
template <typename TWork> double ThreadTime(TWork work) {
    ReturnFreedMemory();
    const double start = ThreadSeconds();
    work();
    return ThreadSeconds() - start;
}

class TTableBenchSession : public IZDBTableSession {
public:
    explicit TTableBenchSession(int32_t id) : id_(id) {}
    int32_t SessionID() const override { return id_; }
    bool InTransaction() const override { return inTransaction; }
    bool MultiUser() const override { return false; }
    void SetSequenceValue(int32_t, const std::string&, int64_t) override {}
    bool FindSequenceValue(int32_t, int64_t&) const override { return false; }
    bool inTransaction = false;

private:
    int32_t id_;
};

// Rows of a number and N texts (as stored: Windows-1250) in the table's first fields, inserted
// through the cursor (whose buffer is `buffer`).
template <typename TItem, size_t N>
void InsertItemRows(TZDBTableData& table, TZDBTableCursor& cursor, std::vector<uint8_t>& buffer,
                    const TZDBFieldDefs& fields, const std::vector<TItem>& items,
                    int32_t TItem::*number, std::string (TItem::*texts)[N]) {
    for (const TItem& item : items) {
        std::memset(buffer.data(), 0, buffer.size());
        SetFieldData(0, fields, &(item.*number), buffer.data());
        for (size_t i = 0; i < N; ++i)
            SetFieldData(static_cast<int32_t>(i + 1), fields, (item.*texts)[i].c_str(),
                         buffer.data());
        if (!table.InsertRecord(cursor)) throw std::runtime_error("insert");
    }
}

// A new database file at path with the table "kvitems" of the fields and indexes, open for
// Cursor (whose buffer is Buffer).
class TDiskTableBench {
public:
    TDiskTableBench(const std::string& path, const TZDBFieldDefs& fields,
                    const TZDBIndexDefs& indexes) {
        TZDBDiskDatabaseData(path, false, 8, TZDBPassword(), 4096, 8).CreateDatabase();
        data_ = std::make_unique<TZDBDiskDatabaseData>(path, false, 8, TZDBPassword(), 4096, 8,
                                                       ZDBDiskTableDataFactory());
        data_->RegisterSession(registration_);
        Session = std::make_unique<TTableBenchSession>(registration_.SessionID);
        Buffer.assign(static_cast<size_t>(fields.MemoryRecordSize()), 0);
        Cursor.Session = Session.get();
        Cursor.Buffer = Buffer.data();
        Table = &static_cast<TZDBDiskTableData&>(data_->GetTableData("kvitems"));
        Table->CreateTable(Cursor, fields, indexes, TZDBConstraintDefs());
        Table->OpenForCursor(Cursor);
    }
    ~TDiskTableBench() {
        Table->CloseForCursor(Cursor);
        data_->UnregisterSession(registration_);
    }
    int32_t CacheCapacity() const { return data_->PageManager().CacheCapacity(); }
    // InsertItemRows in one transaction.
    template <typename TItem, size_t N>
    void InsertItems(const TZDBFieldDefs& fields, const std::vector<TItem>& items,
                     int32_t TItem::*number, std::string (TItem::*texts)[N]) {
        Session->inTransaction = true;
        InsertItemRows(*Table, Cursor, Buffer, fields, items, number, texts);
        Commit();
    }
    // Ends a transaction that Session was in, with the data on disk.
    void Commit() {
        Session->inTransaction = false;
        data_->Commit(Session->SessionID(), true);
    }

    std::unique_ptr<TTableBenchSession> Session;
    std::vector<uint8_t> Buffer;
    TZDBTableCursor Cursor;
    TZDBDiskTableData* Table = nullptr;

private:
    std::unique_ptr<TZDBDiskDatabaseData> data_;
    TZDBSessionRegistration registration_;
};

// One table of a built-in database (MEMORY or TEMP) of its own, created from field definitions,
// with a cursor on it.
template <class TDatabase, class TTable> class TBuiltInTableBench {
public:
    TBuiltInTableBench(TZDBTableDataFactory factory, const TZDBFieldDefs& fields,
                       const TZDBIndexDefs& indexes)
        : database_(std::move(factory)) {
        fields_.Assign(fields);
        buffer_.assign(static_cast<size_t>(fields_.MemoryRecordSize()), 0);
        cursor_.Session = &session_;
        cursor_.Buffer = buffer_.data();
        table_ = &static_cast<TTable&>(database_.GetTableData("t"));
        table_->CreateTable(cursor_, fields_, indexes, TZDBConstraintDefs());
        table_->OpenForCursor(cursor_);
    }
    ~TBuiltInTableBench() {
        table_->CloseForCursor(cursor_);
        table_->DeleteTable(cursor_);
    }
    uint8_t* Buffer() { return buffer_.data(); }
    const TZDBFieldDefs& Fields() const { return fields_; }
    TZDBTableCursor& Cursor() { return cursor_; }
    TTable& Table() { return *table_; }
    void Insert() {
        if (!table_->InsertRecord(cursor_)) throw std::runtime_error("insert");
    }
    template <typename TItem, size_t N>
    void InsertItems(const std::vector<TItem>& items, int32_t TItem::*number,
                     std::string (TItem::*texts)[N]) {
        InsertItemRows(*table_, cursor_, buffer_, fields_, items, number, texts);
    }
    // Every record in the index's order (-1: physical); calls read(record) for each.
    template <typename TRead> void ReadAll(int32_t indexID, TRead read) {
        cursor_.IndexID = indexID;
        cursor_.BeforeFirst = true;
        cursor_.AfterLast = false;
        while (table_->GetRecord(cursor_, grmNext) == grrFound)
            read(buffer_.data());
    }
    int32_t IndexID(const std::string& name) const {
        return table_->IndexManager().Indexes().FindIndex(name)->ObjectID;
    }

private:
    TDatabase database_;
    TTableBenchSession session_{1};
    TZDBFieldDefs fields_;
    std::vector<uint8_t> buffer_;
    TZDBTableCursor cursor_;
    TTable* table_ = nullptr;
};

// Rows of a number and N texts inserted into SQLite's table "kvitems" in one transaction.
template <typename TItem, size_t N>
void SqliteInsertItems(sqlite3* db, const std::vector<TItem>& items, int32_t TItem::*number,
                       std::string (TItem::*texts)[N]) {
    SqliteExec(db, "BEGIN");
    std::string sql = "INSERT INTO kvitems VALUES(?";
    for (size_t i = 0; i < N; ++i)
        sql += ",?";
    sqlite3_stmt* insert = SqlitePrepare(db, sql + ")");
    for (const TItem& item : items) {
        sqlite3_bind_int(insert, 1, item.*number);
        for (size_t i = 0; i < N; ++i)
            sqlite3_bind_text(insert, static_cast<int>(i + 2), (item.*texts)[i].c_str(), -1,
                              SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("SQLite insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    SqliteExec(db, "COMMIT");
}

} // namespace bench
