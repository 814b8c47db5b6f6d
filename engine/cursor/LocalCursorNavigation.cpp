// The local cursor's navigation: record count and positions, search conditions, Locate and
// GotoKey under the read lock of a multi-user table.
#include "engine/cursor/LocalCursor.h"

#include "engine/base/ZDBException.h"
#include "engine/cursor/ExpressionCompiler.h"
#include "engine/cursor/LocalCursorLocks.h"
#include "engine/session/LocalSession.h"
#include "engine/tables/DiskTableData.h"
#include "engine/tables/TableData.h"

#include <algorithm>

int64_t TZDBLocalCursor::GetRecordCount() {
    return Table().GetRecordCount(table_);
}

int32_t TZDBLocalCursor::GetRecord(TZDBGetRecordMode mode) {
    const int32_t result = Table().GetRecord(table_, mode);
    // Only a found record moves the bookmark of the buffer; any other result leaves the bookmark
    // where it was.
    if (result == grrFound) SetBookmark(Buffer(), table_.RecordID, bfCurrent);
    return result;
}

void TZDBLocalCursor::SetRecNo(int64_t recNo) {
    Table().SetRecNo(table_, recNo);
}

int64_t TZDBLocalCursor::GetRecNo() {
    return Table().GetRecNo(table_);
}

// No record is read here; the two position flags of table_ are set, the opposite one cleared so
// both are never true.
void TZDBLocalCursor::First() {
    table_.BeforeFirst = true;
    table_.AfterLast = false;
}

void TZDBLocalCursor::Last() {
    table_.BeforeFirst = false;
    table_.AfterLast = true;
}

void TZDBLocalCursor::SetSearchConditions(const std::vector<std::string>& fieldNames,
                                          const std::vector<std::string>& directions,
                                          const std::vector<std::string>& cases) {
    std::string name;
    // FindOrCreateIndex puts the name of the matching index into `name`, which then becomes the
    // cursor's order.
    FindOrCreateIndex(fieldNames, directions, cases, name);
    SetIndexName(name);
    searchConditionCount_ = static_cast<int32_t>(fieldNames.size());
    // A record bitmap built under the previous index no longer holds, so it is dropped after the
    // order changes.
    InvalidateRecordBitmap();
}

void TZDBLocalCursor::SetFilter(const std::string& text, bool caseInsensitive,
                                bool partialCompare) {
    // Compiling before anything is assigned means a text that fails to compile throws and leaves
    // the current filter in force.
    std::unique_ptr<IZDBScanExpression> filter =
        ExpressionCompiler("A filter text")
            .CompileFilter(*this, text, caseInsensitive, partialCompare);
    filter_ = std::move(filter);
    // table_ keeps a raw pointer into the expression filter_ owns; ClearFilter nulls that pointer
    // before freeing the expression, so table_ never points at a freed one.
    table_.FilterExpression = filter_.get();
    InvalidateRecordBitmap();
}

void TZDBLocalCursor::ClearFilter() {
    table_.FilterExpression = nullptr;
    filter_.reset();
    InvalidateRecordBitmap();
}

bool TZDBLocalCursor::Locate(const std::string& keyFields,
                             const std::vector<TZDBVariant>& keyValues,
                             const TZDBLocateOptions& options) {
    std::string names;
    size_t count = 0;
    size_t start = 0;
    // The `<=` lets the text after the last ';' be read as well. "A; B" gives "A" (start 0, end
    // 1), then " B" trimmed to "B" (start 2, end 4), and the loop stops at start 5. Blank
    // segments, such as a trailing ";", are skipped and not counted.
    while (start <= keyFields.size()) {
        const size_t end = std::min(keyFields.find(';', start), keyFields.size());
        std::string name = keyFields.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        start = end + 1;
        if (name.empty()) continue;
        if (fieldDefs_.IndexOfName(name) < 0)
            throw EZDBException(10323, "Cannot find field %s", {name});
        // The names are joined with ";" and no spaces, in the order given; count is the number of
        // non-blank names.
        names += (count++ ? ";" : "") + name;
    }
    if (count != keyValues.size())
        throw EZDBException(10321, "Error - different lists length. L1 = %d, L2 = %d",
                            {count, keyValues.size()});
    std::unique_ptr<IZDBScanExpression> condition = ExpressionCompiler("Locate").BuildKeyCondition(
        *this, names, keyValues, options.CaseInsensitive, options.PartialKey);
    return LocateFirst(*condition);
}

bool TZDBLocalCursor::LocateValue(int32_t fieldNo, const TZDBVariant& value,
                                  const TZDBLocateOptions& options) {
    CheckedField(fieldNo, 10004);
    std::unique_ptr<IZDBScanExpression> condition = ExpressionCompiler("Locate").BuildKeyCondition(
        *this, fieldDefs_.GetFieldDef(fieldNo).Name, {value}, options.CaseInsensitive,
        options.PartialKey);
    return LocateFirst(*condition);
}

// A table that is not a shared disk table needs no lock: true, with the hold left unmarked. False
// when the read lock cannot be had within the configured wait and tries.
bool TZDBLocalCursor::TakeReadLock(TLockHold& hold) {
    TZDBDiskTableData* shared = SharedDiskTable();
    if (!shared) return true;
    if (!shared->LockTable(table_, tlkReadLock, LockWaits.Read.WaitMs, LockWaits.Read.Tries))
        return false;
    hold.Held();
    return true;
}

bool TZDBLocalCursor::LocateFirst(IZDBScanExpression& condition) {
    TZDBTableData& table = Table();
    if (!Buffer()) throw EZDBException("Nil pointer occured", 10003);
    TZDBDiskTableData* shared = SharedDiskTable();
    // The hold exists before the lock is taken so any throw afterwards releases it; dataLock,
    // built later, is destroyed first, so the data lock goes before the read lock.
    TLockHold readLock(shared, table_, tlkReadLock);
    if (!TakeReadLock(readLock)) throw EZDBException("Table is locked", 20215);
    TTableDataLock dataLock(table);
    // The shared table's state is refreshed only after both locks are held, so the search reads
    // state no other session is changing.
    if (shared) shared->RefreshState(localSession_.SessionID());
    // The restrictions the cursor has (range, filter) hold for the search as well.
    if (!table.LocateRecord(table_, condition)) return false;
    SetBookmark(Buffer(), table_.RecordID, bfCurrent);
    return true;
}

bool TZDBLocalCursor::GotoKey(bool nearest) {
    TZDBTableData& table = Table();
    TLockHold readLock(SharedDiskTable(), table_, tlkReadLock);
    if (!TakeReadLock(readLock)) throw EZDBException("Table is locked", 20215);
    // An empty search key finds nothing; the read lock already taken is released by the hold on
    // return.
    if (searchKey_.empty()) return false;
    TZDBRangeBound key;
    key.KeyRecord = searchKey_.data();
    key.KeyFieldCount = searchKeyFieldCount_;
    key.PartialKey = searchKeyPartial_;
    // nearest asks for the first key greater than or equal to the search key instead of an equal
    // one.
    key.Operator = nearest ? soGreaterOrEqual : soEqual;
    if (!table.FindKey(table_, key)) return false;
    SetBookmark(Buffer(), table_.RecordID, bfCurrent);
    return true;
}
