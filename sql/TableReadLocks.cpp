/*
 * Implements the read locks through read-only table components of the object's own, opened per
 * multi-user table. held_ is the length of the prefix of tables_ now locked. Acquire grows it left
 * to right, and ReleaseHeld shrinks it right to left.
 */
#include "sql/TableReadLocks.h"

#include "client/Database.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/storage/TableLockKind.h"

#include <chrono>
#include <thread>

TZDBTableReadLocks::TZDBTableReadLocks(const std::vector<TZDBTable*>& tables) {
    for (TZDBTable* table : tables) {
        // Null tables, tables without a database and single-user connections get no component, so
        // they are never locked.
        if (!table || !table->Database() || !table->Database()->MultiUser()) continue;
        auto own = std::make_unique<TZDBTable>();
        own->SetSessionName(table->SessionName());
        own->SetDatabaseName(table->DatabaseName());
        own->SetTableName(table->TableName());
        own->SetReadOnly(true);
        own->Open();
        tables_.push_back(std::move(own));
    }
}

TZDBTableReadLocks::~TZDBTableReadLocks() {
    try {
        // Uses code 20227 for failures at destruction, and those are swallowed.
        ReleaseHeld(20227);
    } catch (const EZDBException&) {
        // Already failing, or the lock goes with its cursor: nothing more can be done here.
    }
}

void TZDBTableReadLocks::Acquire() {
    for (int32_t attempt = 0; attempt < Attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
        // A round stops at the first table that refuses, keeping the prefix already locked.
        while (held_ < tables_.size() &&
               tables_[held_]->Cursor()->LockTable(tlkReadLock, Tries, TryDelayMs, true))
            ++held_;
        if (held_ == tables_.size()) return;
        // A failed round gives back all its locks before the pause. An unlock failure throws 20226
        // and ends Acquire early.
        ReleaseHeld(20226);
    }
    throw EZDBException("Table is locked", 20225);
}

void TZDBTableReadLocks::Release(int32_t code) {
    ReleaseHeld(code);
}

void TZDBTableReadLocks::ReleaseHeld(int32_t code) {
    bool failed = false;
    while (held_ > 0) {
        // held_ drops before the unlock, so a failing table is not tried again and the loop still
        // reaches index 0.
        --held_;
        try {
            tables_[held_]->Cursor()->UnlockTable(tlkReadLock, true);
        } catch (const EZDBException&) {
            failed = true; // the others are still given back
        }
    }
    if (failed) throw EZDBException("Cannot unlock table", code);
}
