// TZDBDataSet: properties, connection use, opening and closing, and the record-buffer hooks.
// Editing, field data, filters, searches and BLOBs are in DataSetRecords.cpp.
#include "client/DataSet.h"

#include "client/ClientConsts.h"
#include "client/DataSetPosition.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/EngineError.h"
#include "client/Session.h"
#include "client/SessionList.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryManager.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/DBConsts.h"
#include "platform/db/Field.h"
#include "platform/text/CaseMap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

using namespace ZDBClientConsts;

TZDBDataSet::TZDBDataSet(TComponent* owner) : TDataSet(owner) {}

// Teardown order: the edit image is cleared, Close runs with its errors swallowed, and only then
// is a connection still held by a usage bit released, since Close can itself clear the OpenCursor
// bit first.
TZDBDataSet::~TZDBDataSet() {
    Destroying();
    oldImage_.clear();
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the cursor and the buffers are gone all the same.
    }
    if (usage_ != 0) {
        usage_ = 0;
        ReleaseConnection();
    }
}

// --- properties -------------------------------------------------------------------------------

std::string TZDBDataSet::CurrentVersion() const {
    return SCurrentVersion;
}

// Refused while the dataset is active or still connected. A name of MEMORY, in any case, sets
// inMemory_; any other name clears it.
void TZDBDataSet::SetDatabaseName(const std::string& name) {
    CheckInactive();
    if (database_) DatabaseError(SDatabaseOpen, this);
    databaseName_ = name;
    inMemory_ = AnsiSameText(name, SMemoryDatabase);
    DataEvent(dePropertyChange);
}

void TZDBDataSet::SetSessionName(const std::string& name) {
    CheckInactive();
    sessionName_ = name;
    DataEvent(dePropertyChange);
}

// Switching on renames the database to MEMORY; switching off leaves databaseName_ as it is.
void TZDBDataSet::SetInMemory(bool inMemory) {
    CheckInactive();
    if (inMemory) {
        if (database_) DatabaseError(SDatabaseOpen, this);
        databaseName_ = SMemoryDatabase;
    }
    inMemory_ = inMemory;
    DataEvent(dePropertyChange);
}

// ReadOnly overrides the framework's answer, so a read-only dataset is never modifiable.
bool TZDBDataSet::CanModify() {
    return TDataSet::CanModify() && !readOnly_;
}

// --- connection use -----------------------------------------------------------------------------

void TZDBDataSet::SetUsage(TZDBDataSetUsage usage, bool inUse) {
    // Each usage kind has its own bit. The connection is opened when the first bit is set and
    // released when the last is cleared, and setting a bit that is already set does nothing.
    // Example: setting OpenCursor opens the connection; setting a second kind only adds a bit;
    // clearing OpenCursor keeps the connection; clearing the other kind releases it.
    const uint32_t bit = 1u << static_cast<unsigned>(usage);
    if (inUse == ((usage_ & bit) != 0)) return;
    if (inUse) {
        // OpenConnection runs before the bit is set, so if it throws, usage_ stays 0 and a later
        // call tries again.
        if (usage_ == 0) OpenConnection();
        usage_ |= bit;
    } else {
        usage_ &= ~bit;
        if (usage_ == 0) ReleaseConnection();
    }
}

bool TZDBDataSet::InUse(TZDBDataSetUsage usage) const {
    return (usage_ & (1u << static_cast<unsigned>(usage))) != 0;
}

TZDBDatabase& TZDBDataSet::OpenConnection() {
    TZDBSessionList& sessions = TZDBEngine::Sessions();
    TZDBSession& session = sessions.GetSession(sessionName_);
    // A connection made in the default session for another session moves there first.
    if (!session.FindDatabase(databaseName_, Owner())) {
        TZDBSession& defaultSession = sessions.DefaultSession();
        if (&defaultSession != &session)
            if (TZDBDatabase* other = defaultSession.FindDatabase(databaseName_))
                other->AttachSession();
    }
    // The dataset registers with the database and stores the pointer only after OpenDatabase
    // returns, so a failed open leaves database_ unset.
    TZDBDatabase& database = session.OpenDatabase(databaseName_, Owner());
    database.AddDataSet(*this);
    database_ = &database;
    return database;
}

void TZDBDataSet::ReleaseConnection() {
    // The pointer is cleared first, so a second call does nothing. CloseDatabase is called only
    // when the database still has a session.
    TZDBDatabase* database = std::exchange(database_, nullptr);
    if (!database) return;
    database->RemoveDataSet(*this);
    if (TZDBSession* session = database->Session()) session->CloseDatabase(*database);
}

void TZDBDataSet::CloseDataSet() {
    Close();
    // The connection is going: a table operation still holding it gives it up as well.
    if (usage_ != 0) {
        usage_ = 0;
        database_ = nullptr;
    }
}

// --- opening and closing ------------------------------------------------------------------------

TZDBCursor& TZDBDataSet::CheckCursor(int32_t code) const {
    // The code tells which kind of request found no cursor; most calls in this file pass
    // ZDBNoCursorRecord.
    if (!cursor_) throw EZDBException(SNilPointer, code);
    return *cursor_;
}

void TZDBDataSet::CheckCursorResult() const {
    // A result code of 0 means success. Otherwise the cursor's own text is used, or the standard
    // text for the code when the cursor gives none.
    const int32_t code = cursor_ ? cursor_->ResultCode() : 0;
    if (code == 0) return;
    std::string text = cursor_->ResultText();
    if (text.empty()) text = ZDBCursorResultText(code);
    throw EZDBEngineError(code, text);
}

void TZDBDataSet::OpenCursor(bool infoQuery) {
    // Order: the name is checked, the connection is taken, and a handle is made only if none
    // exists yet; after that the framework opens.
    if (databaseName_.empty()) DatabaseError(SDatabaseNameBlank, this);
    SetUsage(TZDBDataSetUsage::OpenCursor, true);
    if (!cursor_) {
        cursor_ = CreateHandle();
        if (!cursor_) throw EZDBException(SCannotCreateHandle, ZDBCannotCreateHandle);
    }
    TDataSet::OpenCursor(infoQuery);
}

void TZDBDataSet::CloseCursor() {
    try {
        // If the framework's close throws, the cursor is dropped and the connection bit cleared
        // before the error is rethrown. Otherwise, while TakeCursor is running (keepCursor_), the
        // cursor moves to taken_ instead of being freed.
        TDataSet::CloseCursor();
    } catch (...) {
        cursor_.reset();
        SetUsage(TZDBDataSetUsage::OpenCursor, false);
        throw;
    }
    if (keepCursor_)
        taken_ = std::move(cursor_);
    else
        cursor_.reset();
    SetUsage(TZDBDataSetUsage::OpenCursor, false);
}

// Hands the open cursor to the caller by closing the dataset with keepCursor_ set, and returns
// null when the dataset is inactive or has no cursor. If the close fails, any cursor already moved
// to taken_ is freed and the flag cleared before the error is rethrown.
std::unique_ptr<TZDBCursor> TZDBDataSet::TakeCursor() {
    if (!Active() || !cursor_) return nullptr;
    keepCursor_ = true;
    try {
        Close();
    } catch (...) {
        keepCursor_ = false;
        taken_.reset();
        throw;
    }
    keepCursor_ = false;
    return std::move(taken_);
}

void TZDBDataSet::InternalInitFieldDefs() {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    FieldDefs().Clear();
    cursor.InitFieldDefs();
    const TZDBFieldDefs& fields = cursor.FieldDefs();
    const TZDBConstraintDefs& constraints = cursor.ConstraintDefs();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        const auto type = static_cast<TFieldType>(AdvancedToDatasetType(field.AdvancedFieldType));
        int32_t size = 0;
        // Size is 38 for GUIDs, the engine size for string and bytes types, and 0 otherwise, the
        // same rule as TZDBAdvFieldDef::CompleteTypes.
        if (type == ftGuid)
            size = 38;
        else if (IsAdvancedStringType(field.AdvancedFieldType) ||
                 IsAdvancedBytesType(field.AdvancedFieldType))
            size = field.FieldSize;
        bool required = false;
        // A field is required when any NOT NULL constraint names it, with case ignored.
        // Autoincrement fields are never required, because the loop condition skips them entirely.
        for (int32_t c = 0; c < constraints.Count() && type != ftAutoInc; ++c) {
            const TZDBConstraintDef& constraint = constraints.GetConstraint(c);
            if (constraint.ConstraintType == zctNotNull &&
                AnsiSameText(constraint.TargetName, field.Name))
                required = true;
        }
        FieldDefs().Add(field.Name, type, size, required);
    }
    // The cursor's layout was computed again: keep room for the calculated fields.
    if (IsCursorOpen())
        cursor.SetBufferSize(cursor.DataSize() + TZDBCursor::BufferTailSize + CalcFieldsSize());
}

// Stores the zero-based engine field number of each column of the cursor's current index, skipping
// columns that name no known field. With no current index the list stays empty; an index name the
// cursor does not have raises 10325.
void TZDBDataSet::BuildIndexFieldList() {
    indexFields_.clear();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    const std::string& name = cursor.IndexName();
    if (name.empty()) return;
    const TZDBIndexDef* index = cursor.IndexDefs().FindIndex(name);
    if (!index) throw EZDBException(ZDBIndexNotFound, SCannotFindIndex, {name});
    for (int32_t i = 0; i < index->ColumnCount(); ++i) {
        const int32_t fieldNo = cursor.FieldDefs().IndexOfName(index->GetColumn(i).FieldName);
        if (fieldNo >= 0) indexFields_.push_back(fieldNo);
    }
}

bool TZDBDataSet::IsIndexField(const TField* field) const {
    // Only data fields with a positive FieldNo qualify, and with no current index every such field
    // counts. FieldNo is 1-based, hence the -1: field 3 matches entry 2.
    if (field->FieldKind() != fkData || field->FieldNo() <= 0) return false;
    if (!cursor_ || cursor_->IndexName().empty()) return true;
    return std::find(indexFields_.begin(), indexFields_.end(), field->FieldNo() - 1) !=
           indexFields_.end();
}

void TZDBDataSet::InternalOpen() {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    // The bookmark size is the cursor's buffer tail. Field definitions are refreshed, the cursor
    // prepared and the index list built before fields are created and bound. The buffer is sized
    // afterwards as data + tail + calculated fields, for example 200 + tail + 24 bytes.
    SetBookmarkSize(TZDBCursor::BufferTailSize);
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    PrepareCursor();
    BuildIndexFieldList();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    cursor.SetBufferSize(cursor.DataSize() + TZDBCursor::BufferTailSize + CalcFieldsSize());
    ApplyFilter(Filtered());
    AfterCursorOpen();
}

void TZDBDataSet::InternalClose() {
    // Undoes InternalOpen: the hook runs, then the edit image, the cursor's BLOB objects, the
    // field binding, the default fields and the index list are released.
    BeforeCursorClose();
    oldImage_.clear();
    if (cursor_) cursor_->FreeBlobs(false);
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    indexFields_.clear();
}

// --- record buffers
// -------------------------------------------------------------------------------

TRecordBuffer TZDBDataSet::AllocRecordBuffer() {
    // Buffers are zero-filled at the cursor's full buffer size, so the calculated-field and
    // bookmark areas start cleared.
    const int32_t size = CheckCursor(ZDBNoCursorRecord).BufferSize();
    return static_cast<TRecordBuffer>(TZDBMemoryManager::Instance().AllocateZeroed(size));
}

void TZDBDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    // While a cursor exists, the cursor frees the buffer; once it is gone, the memory manager
    // does. The caller's pointer is set to null either way.
    uint8_t* record = buffer;
    if (cursor_)
        cursor_->FreeRecordBuffer(record);
    else
        TZDBMemoryManager::Instance().Free(record);
    buffer = nullptr;
}

// A zero-filled scratch buffer of the same size, so bookmark checks can read records without
// touching the dataset's own buffers.
std::vector<uint8_t> TZDBDataSet::NewBuffer() const {
    return std::vector<uint8_t>(static_cast<size_t>(CheckCursor(ZDBNoCursorRecord).BufferSize()));
}

int TZDBDataSet::GetRecordSize() {
    return cursor_ ? cursor_->DataSize() : 0;
}

TGetResult TZDBDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    cursor.SetBuffer(buffer);
    // The framework's get mode is cast straight to the engine's mode. A found record gets its
    // bookmark stamped bfCurrent and its calculated fields recomputed; BOF and EOF are passed
    // through. Any other result raises 10026 when doCheck is set and otherwise returns grError.
    switch (cursor.GetRecord(static_cast<TZDBGetRecordMode>(mode))) {
    case grrFound:
        cursor.SetBookmark(buffer, cursor.RecordID(), TZDBBookmarkFlag::bfCurrent);
        ClearCalcFields(buffer);
        GetCalcFields(buffer);
        return grOK;
    case grrBOF:
        return grBOF;
    case grrEOF:
        return grEOF;
    default:
        if (doCheck) throw EZDBException(SCannotRetrieveRecord, ZDBCannotRetrieveRecord);
        return grError;
    }
}

void TZDBDataSet::InternalFirst() {
    CheckCursor(ZDBNoCursorRecord).First();
}

void TZDBDataSet::InternalLast() {
    CheckCursor(ZDBNoCursorRecord).Last();
}

void TZDBDataSet::InternalInitRecord(TRecordBuffer buffer) {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    cursor.InitRecord(buffer, true);
    // A new record is bookmarked bfInserted, which GetRecNo and GetCurrentRecord treat as having
    // no stored position.
    cursor.SetBookmark(buffer, TZDBRecordID{-1, 0xFFFF}, TZDBBookmarkFlag::bfInserted);
}

void TZDBDataSet::PutCursorOn(const uint8_t* buffer) const {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    // Reads the record ID from the buffer's bookmark area and puts the cursor on that record.
    cursor.SetRecordID(TZDBCursor::BookmarkOf(buffer, cursor.BookmarkOffset()));
}

void TZDBDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    PutCursorOn(buffer);
}

void TZDBDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
    // A bookmark holds the record ID, which is loaded straight from its bytes.
    CheckCursor(ZDBNoCursorRecord).SetRecordID(TZDBRecordID::Load(bookmark));
}

TBookmarkFlag TZDBDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(buffer[CheckCursor(ZDBNoCursorRecord).BookmarkFlagOffset()]);
}

void TZDBDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[CheckCursor(ZDBNoCursorRecord).BookmarkFlagOffset()] = static_cast<uint8_t>(flag);
}

void TZDBDataSet::GetBookmarkData(TRecordBuffer buffer, uint8_t* data) {
    // Writes BookmarkSize bytes plus a terminating zero, so data needs room for BookmarkSize + 1
    // bytes.
    std::memcpy(data, buffer + CheckCursor(ZDBNoCursorRecord).BookmarkOffset(),
                TZDBCursor::BookmarkSize);
    data[TZDBCursor::BookmarkSize] = 0;
}

void TZDBDataSet::SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) {
    std::memcpy(buffer + CheckCursor(ZDBNoCursorRecord).BookmarkOffset(), data,
                TZDBCursor::BookmarkSize);
}

void TZDBDataSet::ClearCalcFields(TRecordBuffer buffer) {
    // There is nothing to clear without a cursor or without calculated fields; otherwise only the
    // calculated-field area is zeroed.
    if (!cursor_ || CalcFieldsSize() == 0) return;
    std::memset(buffer + cursor_->CalcFieldOffset(), 0, static_cast<size_t>(CalcFieldsSize()));
}

// --- counts, positions and bookmarks
// --------------------------------------------------------------

int TZDBDataSet::GetRecordCount() {
    if (!Active() || !cursor_) return 0;
    // Clamped so that a count above the int range reports the int maximum instead of wrapping.
    const int64_t count = cursor_->GetRecordCount();
    return static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int>::max()));
}

int TZDBDataSet::GetRecNo() {
    // Returns -1 while inserting, without a cursor, on an empty dataset, or for a record not
    // bookmarked bfCurrent. While calculated fields are being computed, the calc buffer is read;
    // otherwise the active buffer is.
    if (State() == dsInsert || !cursor_) return -1;
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer()
                           : IsEmpty()             ? nullptr
                                                   : ActiveBuffer();
    if (!buffer || GetBookmarkFlag(buffer) != TBookmarkFlag::bfCurrent) return -1;
    TZDBCursorPositionKeeper keep(*cursor_);
    cursor_->SetBuffer(buffer);
    PutCursorOn(buffer);
    return static_cast<int>(cursor_->GetRecNo());
}

void TZDBDataSet::SetRecNoValue(int value) {
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    CheckBrowseMode();
    // Scroll events surround the move, and Resync(rmCenter) reloads the buffers around the new
    // record.
    DoBeforeScroll();
    cursor.SetRecNo(value);
    Resync(rmCenter);
    DoAfterScroll();
}

int TZDBDataSet::CompareBookmarks(const TBookmark& first, const TBookmark& second) {
    // Empty bookmarks sort after any real one, and two empty bookmarks are equal.
    if (first.empty() && second.empty()) return 0;
    if (first.empty()) return 1;
    if (second.empty()) return -1;
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    std::vector<uint8_t> scratch = NewBuffer();
    TZDBCursorPositionKeeper keep(cursor);
    cursor.SetBuffer(scratch.data());
    // The ordinal of a bookmark's record, read first so that the cursor holds it.
    auto ordinal = [&](const TBookmark& bookmark) {
        cursor.SetRecordID(TZDBRecordID::Load(bookmark.data()));
        // A record that is no longer found counts as -1, so it sorts before every found record.
        // Example: ordinals 5 and 3 give 1, and a lost first bookmark against 3 gives -1.
        return cursor.GetRecord(grmCurrent) == grrFound ? cursor.GetRecNo() : int64_t{-1};
    };
    const int64_t a = ordinal(first);
    const int64_t b = ordinal(second);
    return a == b ? 0 : a > b ? 1 : -1;
}

bool TZDBDataSet::BookmarkValid(const TBookmark& bookmark) {
    // Bookmarks shorter than BookmarkSize are rejected before any read; otherwise a bookmark is
    // valid when its record is still found.
    if (!cursor_ || bookmark.size() < static_cast<size_t>(TZDBCursor::BookmarkSize)) return false;
    std::vector<uint8_t> scratch = NewBuffer();
    TZDBCursorPositionKeeper keep(*cursor_);
    cursor_->SetBuffer(scratch.data());
    cursor_->SetRecordID(TZDBRecordID::Load(bookmark.data()));
    return cursor_->GetRecord(grmCurrent) == grrFound;
}

bool TZDBDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    // Only a browsed, stored record (bfCurrent) can be reread, and UpdateCursorPos first puts the
    // cursor on the active record.
    if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
    UpdateCursorPos();
    TZDBCursor& cursor = CheckCursor(ZDBNoCursorRecord);
    cursor.SetBuffer(buffer);
    return cursor.GetRecord(grmCurrent) == grrFound;
}
