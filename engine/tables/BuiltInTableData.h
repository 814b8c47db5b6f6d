#pragma once
// TZDBBuiltInTableData: what the tables of the built-in MEMORY and TEMP databases have in
// common. They have no file: the table exists from its creation to its deletion (or the end of
// its database), its managers live as long as it does, and its index pages are in a page
// manager of its own (a memory or a temporary page manager).
//
// Contract:
// - Every operation holds the database data's critical section.
// - Records of these tables are not part of a session's transaction: a record change is in the
//   table at once, so the index pages that go with it are committed at once too (a rollback
//   that took them back would leave indexes without the records they list).
// - A failed insert takes its record back out of the record manager (IndexOrRecordFailed), so
//   no half-inserted record stays visible.
// - Deleting the table removes it from its database, which frees the object: nothing of it may
//   be used after DeleteTable returns.
#include "engine/tables/TableData.h"

#include <cstdint>
#include <memory>
#include <string>

class TZDBPageManager;

// Owns the page manager, constructed before the table data that refers to it.
class TZDBBuiltInTablePages {
protected:
    explicit TZDBBuiltInTablePages(std::unique_ptr<TZDBPageManager> pages)
        : ownPages_(std::move(pages)) {}
    std::unique_ptr<TZDBPageManager> ownPages_;
};

class TZDBBuiltInTableData : private TZDBBuiltInTablePages, public TZDBTableData {
public:
    TZDBBuiltInTableData(TZDBDatabaseData& database, std::string tableName,
                         std::unique_ptr<TZDBPageManager> pages);
    ~TZDBBuiltInTableData() override;

    // "Error creating table - no fields were specified" (NoFieldsCode); constraint kinds other
    // than primary key, unique, not null and check: "Not implemented yet" (30040). A failure
    // removes the table from its database again.
    void CreateTable(TZDBTableCursor& cursor, const TZDBFieldDefs& fields,
                     const TZDBIndexDefs& indexes, const TZDBConstraintDefs& constraints) override;
    // The records and index pages are lost; the object is freed.
    void DeleteTable(TZDBTableCursor& cursor) override;
    void EmptyTable(TZDBTableCursor& cursor) override;
    void CommitSession(IZDBTableSession& session) override;
    int32_t AddIndex(TZDBTableCursor& cursor, const TZDBIndexDef& index,
                     bool skipConstraints) override;
    void DropIndex(TZDBTableCursor& cursor, int32_t indexID, bool skipConstraints) override;
    bool InsertRecord(TZDBTableCursor& cursor) override;

protected:
    // The native code of "Error creating table - no fields were specified".
    virtual int32_t NoFieldsCode() const = 0;
    // Before the record manager: what the kind keeps beside its records (BLOB storage), and the
    // creating cursor's options it keeps.
    virtual void CreateStorage(TZDBTableCursor& cursor) = 0;
    // Every BLOB value the table holds is freed (emptying the table).
    virtual void FreeAllBlobs() = 0;
    // An insert that failed: the record it stored, if it got that far, is taken back (its
    // index upkeep failed), and the BLOB values of the cursor's buffer belong to the buffer
    // again.
    virtual void UndoInsert(TZDBTableCursor& cursor, bool recordStored) = 0;
};
