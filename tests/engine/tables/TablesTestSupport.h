/*
 * The macro checks an engine exception in two parts, the native code and the message text cut at
 * its native-error suffix, and records a failure when nothing is thrown at all. TTestDatabase
 * makes a database file in a temporary directory of its own and keeps a page manager open on it;
 * Reopen swaps in a new manager, so changes written straight to the file are seen. TMemoryRecords
 * keeps records in a map ordered by TZDBRecordIDLess and answers GetRecord by walking that order.
 * RecordCount and ChangeCounter move only when a change succeeds.
 */
#pragma once
// Shared by the B-tree and table data tests: the engine error check, a database file in a temp
// folder with a disk page manager on it, and a record store kept in memory.
#include "engine/base/ZDBException.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/storage/DiskPageManager.h"
#include "engine/tables/BaseRecordManager.h"
#include "platform/os/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Runs the statement and expects an EZDBException with exactly this message text (before the
// " - Native error: " part) and native code.
#define EXPECT_ZDB_ERROR(statement, text, code)                                                    \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no EZDBException from " #statement;                                  \
        } catch (const EZDBException& e) {                                                         \
            EXPECT_EQ(e.NativeError(), code) << e.Message();                                       \
            const std::string message = e.Message();                                               \
            EXPECT_EQ(message.substr(0, message.find(" - Native error: ")), std::string(text));    \
        }                                                                                          \
    } while (0)

// A fresh database file with its disk page manager.
class TTestDatabase {
public:
    explicit TTestDatabase(uint16_t pageSize = 4096) : path(dir.File("test.zdb")) {
        pm = std::make_unique<TZDBDiskPageManager>();
        pm->CreateDatabase(path, TZDBPassword(), 8, pageSize);
        // Read in place, as the database data reads a file it holds alone.
        pm->StartReadingInPlace();
    }
    // The old manager is destroyed before the new one opens the same path, so the file is never
    // held by two managers at once.
    void Reopen() {
        pm.reset();
        pm = std::make_unique<TZDBDiskPageManager>();
        TZDBPassword password;
        bool multiUser = false, repairNeeded = false, readOnly = false;
        pm->OpenDatabase(path, password, multiUser, false, repairNeeded, readOnly);
        pm->StartReadingInPlace();
    }

    // Declared before path, so the directory already exists when the constructor builds path from
    // it.
    TTestTempDir dir;
    std::string path;
    std::unique_ptr<TZDBDiskPageManager> pm;
};

// Records in memory by identifier, in identifier order; counts the reads made by identifier.
class TMemoryRecords : public TZDBBaseRecordManager {
public:
    explicit TMemoryRecords(int32_t recordSize) : TZDBBaseRecordManager(recordSize) {}

    void DeleteAll(int32_t) override {
        records.clear();
        RecordCount = 0;
        ++ChangeCounter;
    }
    // With failInserts set, the call returns false and leaves id and both counters as they were.
    bool Insert(int32_t, const uint8_t* record, TZDBRecordID& id) override {
        if (failInserts) return false;
        // Every identifier shares page 1, and slots rise from 0, so records come back in insertion
        // order.
        id = {nextPage, nextSlot++};
        // Exactly MemoryRecordSize bytes are copied, so the caller's buffer must hold at least
        // that many.
        records[id].assign(record, record + MemoryRecordSize);
        ++RecordCount;
        ++ChangeCounter;
        return true;
    }
    bool Update(int32_t, const TZDBRecordID& id, const uint8_t* record) override {
        auto it = records.find(id);
        if (it == records.end()) return false;
        it->second.assign(record, record + MemoryRecordSize);
        ++ChangeCounter;
        return true;
    }
    bool Delete(int32_t, const TZDBRecordID& id) override {
        if (records.erase(id) == 0) return false;
        --RecordCount;
        ++ChangeCounter;
        return true;
    }
    // grmCurrent looks up the exact identifier, grmNext takes the first identifier above it, and
    // any other mode takes the last one below it. With slots 0, 1 and 2 stored and slot 1 current,
    // next gives slot 2 and prior gives slot 0.
    void GetRecord(int32_t, TZDBGetRecordRequest& r) override {
        auto found = records.end();
        if (r.Mode == grmCurrent) {
            // Misses are counted as well, so reads counts every lookup by identifier.
            ++reads;
            found = r.BeforeFirst || r.AfterLast ? records.end() : records.find(r.RecordID);
            if (found == records.end()) {
                r.Result = grrNotFound;
                return;
            }
        } else if (r.Mode == grmNext) {
            found = r.BeforeFirst ? records.begin()
                    : r.AfterLast ? records.end()
                                  : records.upper_bound(r.RecordID);
            if (found == records.end()) {
                r.Result = grrEOF;
                return;
            }
        } else {
            auto at = r.AfterLast     ? records.end()
                      : r.BeforeFirst ? records.begin()
                                      : records.lower_bound(r.RecordID);
            if (at == records.begin()) {
                r.Result = grrBOF;
                return;
            }
            found = std::prev(at);
        }
        r.RecordID = found->first;
        // A null Buffer fetches only the identifier.
        if (r.Buffer) std::memcpy(r.Buffer, found->second.data(), found->second.size());
        // Clearing both flags lets the following call continue from RecordID.
        r.BeforeFirst = r.AfterLast = false;
        r.Result = grrFound;
    }
    // The result is always the middle of the store, whatever the identifier: 300 records give 150.
    int64_t ApproximatePosition(int32_t, const TZDBRecordID&) override { return RecordCount / 2; }

    std::map<TZDBRecordID, std::vector<uint8_t>, TZDBRecordIDLess> records;
    int32_t nextPage = 1;
    uint16_t nextSlot = 0;
    int reads = 0;
    bool failInserts = false;
};
