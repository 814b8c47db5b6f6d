/*
 * Stands in for a storage engine beneath TDataSet. The framework calls the protected hooks.
 * GetRecord copies stored row images out of rows_ into record buffers, and InternalPost copies the
 * active buffer's image back. Row ids serve as 4-byte bookmarks that still find their row as rows
 * shift. Field reads and writes go through StateBuffer, which picks the buffer for the current
 * state, and Slot, which finds a field's bytes inside that buffer. BLOB values live in blobs_ and
 * are staged in a TMemoryBlobStream, whose destructor writes the new index into the slot it
 * captured.
 */
#pragma once
// TMemoryDataSet: an array-backed dataset that implements the framework's hooks the way an
// engine dataset does, with counters that let the tests see how the framework drives it.
//
// A stored row is an image of the fields (per field one null byte, 1 = has a value, then the
// value in record form; a BLOB field's value is an index into blobs_). A record buffer is that
// image, then the row id (int32, the bookmark), the bookmark flag and the calculated area.
// The cursor is an index into rows_: -1 before the first row, rows_.size() after the last.
#include "platform/db/BlobField.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/stream/Stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace DBConsts;

struct TMemoryFieldDef {
    std::string Name;
    TFieldType Type;
    int Size = 0;
    bool Required = false;
};

class TMemoryDataSet : public TDataSet {
public:
    // Lays fields out back to back in schema order. E.g. an ftInteger then an ftString of Size 10
    // give offsets 0 and 5 and imageSize_ 5 + 12 = 17, so the row id sits at 17, the flag at 21
    // and calculated fields start at 22.
    explicit TMemoryDataSet(std::vector<TMemoryFieldDef> schema, TComponent* owner = nullptr)
        : TDataSet(owner), schema_(std::move(schema)) {
        for (const auto& def : schema_) {
            offsets_.push_back(imageSize_);
            imageSize_ += 1 + ValueSize(def);
        }
    }
    // Close runs here while the object is still a TMemoryDataSet, so the overridden hooks such as
    // InternalClose and FreeRecordBuffer are the ones called. From the base destructor, virtual
    // calls would reach only TDataSet's.
    ~TMemoryDataSet() override {
        Destroying();
        Close();
    }

    // --- the test's side ---
    struct Row {
        // Assigned from nextId_ and never reused, so a bookmark taken before other rows are
        // inserted or erased still finds its row.
        int32_t Id;
        std::vector<uint8_t> Image;
    };
    std::vector<Row> rows_;
    std::vector<std::string> blobs_;
    // Each counts calls of one hook. fetches counts every row GetRecord copies, including rows a
    // filter rejects, and infoOpens counts cursors opened with infoQuery.
    int allocated = 0, freed = 0, fetches = 0, posts = 0, edits = 0, cancels = 0, infoOpens = 0;
    bool readOnly = false;
    // When set, InternalPost raises after counting the post, so a refused post still shows in
    // posts.
    bool failPost = false;
    TDataSource* master = nullptr;

    // Adds a stored row; values[i] is the record form of field i, or nullptr for NULL.
    void AddRow(const std::vector<const void*>& values) {
        // Fields beyond values.size() keep a zero null byte and so stay NULL. A BLOB field's value
        // must be the int32 index of a string already in blobs_.
        Row row{nextId_++, std::vector<uint8_t>(static_cast<size_t>(imageSize_), 0)};
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i]) {
                row.Image[static_cast<size_t>(offsets_[i])] = 1;
                std::memcpy(&row.Image[static_cast<size_t>(offsets_[i]) + 1], values[i],
                            static_cast<size_t>(ValueSize(schema_[i])));
            }
        rows_.push_back(std::move(row));
    }
    // The raw cursor: -1 or rows_.size() when on a crack, not the record number.
    int Position() const { return pos_; }

    bool CanModify() override { return !readOnly; }
    TDataSource* GetDataSource() const override { return master; }
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

    // Exposed for the ring tests.
    using TDataSet::ActiveRecord;
    using TDataSet::BufferCount;
    using TDataSet::BufferedRecordCount;

protected:
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        for (const auto& def : schema_)
            FieldDefs().Add(def.Name, def.Type, def.Size, def.Required);
    }
    // cursorOpen_ is set before the base call, so IsCursorOpen already reports true during it.
    // CloseCursor clears it only after its base call, in mirror order.
    void OpenCursor(bool infoQuery) override {
        if (infoQuery) ++infoOpens;
        cursorOpen_ = true;
        TDataSet::OpenCursor(infoQuery);
    }
    void CloseCursor() override {
        TDataSet::CloseCursor();
        cursorOpen_ = false;
    }
    void InternalOpen() override {
        FieldDefs().SetUpdated(false);
        FieldDefs().Update();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        // Four bytes, matching the int32 row id that GetBookmarkData copies.
        SetBookmarkSize(4);
    }
    void InternalClose() override {
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        // Drops the copy taken by InternalEdit, so a later dsOldValue read cannot see a row from
        // before the close.
        oldImage_.clear();
    }
    bool IsCursorOpen() const override { return cursorOpen_; }

    TRecordBuffer AllocRecordBuffer() override {
        ++allocated;
        // The trailing () zero-fills the buffer, so the bookmark flag and calculated area start at
        // zero.
        return new uint8_t[static_cast<size_t>(BufferSize())]();
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override {
        ++freed;
        delete[] buffer;
        buffer = nullptr;
    }

    // Moves pos_ first, then copies the row. On gmNext from the last row, pos_ becomes
    // rows_.size() and grEOF is returned, so a following gmPrior lands on the last row again. A
    // row the filter rejects is skipped by repeating the move in the same direction, but for
    // gmCurrent a rejection ends the call with grError. The third argument is not used.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
        const int n = static_cast<int>(rows_.size());
        for (;;) {
            if (mode == gmNext) {
                if (pos_ < n) ++pos_;
                if (pos_ >= n) return grEOF;
            } else if (mode == gmPrior) {
                if (pos_ >= 0) --pos_;
                if (pos_ < 0) return grBOF;
            } else if (pos_ < 0 || pos_ >= n) {
                return grError;
            }
            ++fetches;
            const Row& row = rows_[static_cast<size_t>(pos_)];
            std::copy(row.Image.begin(), row.Image.end(), buffer);
            std::memcpy(buffer + imageSize_, &row.Id, 4);
            buffer[imageSize_ + 4] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
            if (Accepted(buffer)) break;
            if (mode == gmCurrent) return grError;
        }
        // Calculated fields are computed only for the row that was accepted.
        GetCalcFields(buffer);
        return grOK;
    }
    // Both put the cursor on a crack so the framework's next gmNext or gmPrior fetches the first
    // or last row.
    void InternalFirst() override { pos_ = -1; }
    void InternalLast() override { pos_ = static_cast<int>(rows_.size()); }
    void InternalInitRecord(TRecordBuffer buffer) override {
        std::fill(buffer, buffer + imageSize_, 0);
        int32_t none = -1;
        // -1 never matches a stored id, since ids start at 1, so a new record has no row until it
        // is posted.
        std::memcpy(buffer + imageSize_, &none, 4);
    }
    // A row that has been erased gives IndexOf -1, leaving the cursor before the first row.
    void InternalSetToRecord(TRecordBuffer buffer) override { pos_ = IndexOf(IdOf(buffer)); }
    void InternalGotoBookmark(const uint8_t* bookmark) override {
        int32_t id;
        std::memcpy(&id, bookmark, 4);
        pos_ = IndexOf(id);
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override {
        return static_cast<TBookmarkFlag>(buffer[imageSize_ + 4]);
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
        buffer[imageSize_ + 4] = static_cast<uint8_t>(flag);
    }
    void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override {
        std::memcpy(data, buffer + imageSize_, 4);
    }
    void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override {
        std::memcpy(buffer + imageSize_, data, 4);
    }
    void ClearCalcFields(TRecordBuffer buffer) override {
        // The calculated area begins after the 4-byte id and the flag byte.
        std::fill(buffer + imageSize_ + 5, buffer + BufferSize(), 0);
    }

    void InternalEdit() override {
        ++edits;
        // Saved for dsOldValue reads while the edit is pending.
        oldImage_.assign(ActiveBuffer(), ActiveBuffer() + imageSize_);
    }
    void InternalPost() override {
        TDataSet::InternalPost();
        ++posts;
        if (failPost) DatabaseError("the store refused the record", this);
        std::vector<uint8_t> image(ActiveBuffer(), ActiveBuffer() + imageSize_);
        if (State() == dsInsert) {
            // An appended record (flag bfEOF) goes to the end. Otherwise it goes in at the cursor,
            // pushing that row down, and a cursor before the first row counts as 0. E.g. with
            // three rows and pos_ 1, the new row becomes index 1, the old rows 1 and 2 move to 2
            // and 3, and pos_ stays 1.
            int at = GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfEOF
                         ? static_cast<int>(rows_.size())
                         : std::max(pos_, 0);
            rows_.insert(rows_.begin() + at, Row{nextId_++, std::move(image)});
            pos_ = at;
        } else {
            // An edited row keeps its id; only the image is replaced.
            rows_[static_cast<size_t>(pos_)].Image = std::move(image);
        }
        oldImage_.clear();
    }
    void InternalCancel() override {
        ++cancels;
        oldImage_.clear();
    }
    // As the engine does, only a record that still equals its stored image is deleted.
    void InternalDelete() override {
        // Only the field image is compared, not the id or flag. After the erase, pos_ points at
        // the row that followed, or at rows_.size() when the last row went.
        const Row& row = rows_[static_cast<size_t>(pos_)];
        if (!std::equal(row.Image.begin(), row.Image.end(), ActiveBuffer()))
            DatabaseError("the record differs from the stored one", this);
        rows_.erase(rows_.begin() + pos_);
    }

    int GetRecordCount() override { return static_cast<int>(rows_.size()); }
    int GetRecNo() override {
        // Otherwise returns the 1-based index of the active row's id; a row that no longer exists
        // gives 0.
        if (State() == dsInsert || IsEmpty()) return -1;
        return IndexOf(IdOf(ActiveBuffer())) + 1;
    }
    void SetRecNoValue(int value) override {
        CheckBrowseMode();
        DoBeforeScroll();
        // Values outside 1..row count are pulled in: 9 with five rows gives pos_ 4, and 0 gives
        // pos_ 0. Resync then refills the buffers around that row.
        pos_ = std::clamp(value - 1, 0, static_cast<int>(rows_.size()) - 1);
        Resync(rmCenter);
        DoAfterScroll();
    }

public:
    // With a null buffer, the call only reports whether the field has a value. false means NULL or
    // no buffer for the current state.
    bool GetFieldData(TField* field, void* buffer) override {
        TRecordBuffer record = StateBuffer();
        if (!record) return false;
        const uint8_t* slot = Slot(field, record);
        if (!slot[0]) return false;
        if (buffer) std::memcpy(buffer, slot + 1, static_cast<size_t>(field->DataSize()));
        return true;
    }

protected:
    void SetFieldData(TField* field, const void* buffer) override {
        if (!IsWriteState(State())) DatabaseError(SNotEditing, this);
        uint8_t* slot = Slot(field, StateBuffer());
        // A null buffer stores NULL and leaves the old value bytes in place, since the null byte
        // alone decides.
        slot[0] = buffer ? 1 : 0;
        if (buffer) std::memcpy(slot + 1, buffer, static_cast<size_t>(field->DataSize()));
        // Writes made while computing calculated fields, filtering or setting new values send no
        // field-change event.
        if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
            DataEvent(deFieldChange, field);
    }

private:
    friend class TMemoryBlobStream;

    // Record-form byte count of one value, not counting its null byte. E.g. ftString Size 20 takes
    // 21 bytes and ftWideString Size 10 takes 22.
    static int ValueSize(const TMemoryFieldDef& def) {
        switch (def.Type) {
        case ftString:
        case ftFixedChar:
            return def.Size + 1;
        case ftGuid:
            return 39;
        case ftWideString:
            return (def.Size + 1) * 2;
        case ftSmallint:
        case ftWord:
        case ftBoolean:
            return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime:
            return 4;
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
            return 8;
        case ftTimeStamp:
            return 16;
        case ftBytes:
            return def.Size;
        case ftVarBytes:
            return def.Size + 2;
        default:
            return 4; // BLOB kinds: an index into blobs_
        }
    }
    // Image, 4-byte id, 1-byte flag, then the calculated area.
    int BufferSize() const { return imageSize_ + 5 + CalcFieldsSize(); }
    int32_t IdOf(TRecordBuffer buffer) const {
        int32_t id;
        std::memcpy(&id, buffer + imageSize_, 4);
        return id;
    }
    // Linear search of rows_ by id.
    int IndexOf(int32_t id) const {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].Id == id) return static_cast<int>(i);
        return -1; // gone: the position is unknown
    }
    // The buffer the current state reads and writes.
    TRecordBuffer StateBuffer() {
        switch (State()) {
        case dsBrowse:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
            return ActiveBuffer();
        case dsCalcFields:
            return CalcBuffer();
        case dsFilter:
            return filterBuffer_;
        case dsOldValue:
            // While an edit is pending, old values come from the copy InternalEdit took. Otherwise
            // only a fetched row (flag bfCurrent) has old values, so a record being inserted gives
            // nullptr.
            if (!oldImage_.empty()) return oldImage_.data();
            return !IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent
                       ? ActiveBuffer()
                       : nullptr;
        default:
            return nullptr;
        }
    }
    uint8_t* Slot(TField* field, TRecordBuffer record) {
        // Numbered fields live in the image; the rest (FieldNo 0 or less) live in the calculated
        // area at their Offset.
        if (field->FieldNo() > 0)
            return record + offsets_[static_cast<size_t>(field->FieldNo() - 1)];
        return record + imageSize_ + 5 + field->Offset();
    }
    bool Accepted(TRecordBuffer buffer) {
        // With no filter or no handler, every row is accepted without a state change.
        if (!Filtered() || !OnFilterRecord()) return true;
        // StateBuffer returns this while the state is dsFilter, so the handler's field reads see
        // the candidate row.
        filterBuffer_ = buffer;
        bool accept = true;
        TDataSetState saved = SetTempState(dsFilter);
        try {
            OnFilterRecord()(*this, accept);
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
        return accept;
    }

    std::vector<TMemoryFieldDef> schema_;
    std::vector<int> offsets_;
    int imageSize_ = 0;
    int pos_ = -1;
    int32_t nextId_ = 1;
    bool cursorOpen_ = false;
    // Empty whenever no edit is pending.
    std::vector<uint8_t> oldImage_;
    TRecordBuffer filterBuffer_ = nullptr;
};

// A BLOB value being read or written; a written value reaches the record buffer when the
// stream is freed, as the engine's BLOB streams do.
class TMemoryBlobStream : public TStream {
public:
    // slot_ is taken from the buffer of the state current at construction, and the destructor
    // writes there. Read and read-write streams start with the stored string; a write stream
    // starts empty.
    TMemoryBlobStream(TMemoryDataSet& dataSet, TField& field, TBlobStreamMode mode)
        : dataSet_(dataSet), field_(field), mode_(mode), slot_(dataSet.Slot(&field, Record())) {
        if (mode != bmWrite && slot_[0]) {
            int32_t index;
            std::memcpy(&index, slot_ + 1, 4);
            // at() throws std::out_of_range for an index outside blobs_.
            data_ = dataSet.blobs_.at(static_cast<size_t>(index));
        }
    }
    ~TMemoryBlobStream() override {
        if (!modified_) return;
        // The new value is appended rather than written over, so indexes held by rows or other
        // buffers keep pointing at their old strings.
        dataSet_.blobs_.push_back(data_);
        int32_t index = static_cast<int32_t>(dataSet_.blobs_.size() - 1);
        // An empty value is stored as NULL, though its index is still written.
        slot_[0] = data_.empty() ? 0 : 1;
        std::memcpy(slot_ + 1, &index, 4);
        static_cast<TBlobField&>(field_).SetModified(true);
        dataSet_.DataEvent(deFieldChange, &field_);
    }
    int32_t Read(void* buffer, int32_t count) override {
        // Bytes left from position_, limited to 0..count. E.g. size 10, position 8, count 5 reads
        // 2, and a position past the end reads 0.
        int32_t n = static_cast<int32_t>(
            std::clamp<int64_t>(static_cast<int64_t>(data_.size()) - position_, 0, count));
        std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    int32_t Write(const void* buffer, int32_t count) override {
        // Returns before setting modified_, so a refused or empty write leaves the stored value
        // alone.
        if (mode_ == bmRead || count < 1) return 0;
        // Writing past the end grows the string with zero bytes. E.g. size 3, position 5, count 2
        // gives size 7 with bytes 3 and 4 zero.
        if (position_ + count > static_cast<int64_t>(data_.size()))
            data_.resize(static_cast<size_t>(position_ + count));
        std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
        position_ += count;
        modified_ = true;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int64_t base = origin == TSeekOrigin::Beginning ? 0
                       : origin == TSeekOrigin::Current ? position_
                                                        : static_cast<int64_t>(data_.size());
        // A negative target is refused with -1 and leaves position_ as it was; positions past the
        // end are allowed.
        if (base + offset < 0) return -1;
        return position_ = base + offset;
    }
    void SetSize(int64_t size) override {
        data_.resize(static_cast<size_t>(size));
        // Marks the value changed even when the size stays the same.
        modified_ = true;
    }
    int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }

private:
    TRecordBuffer Record() { return dataSet_.StateBuffer(); }

    TMemoryDataSet& dataSet_;
    TField& field_;
    TBlobStreamMode mode_;
    uint8_t* slot_;
    std::string data_;
    int64_t position_ = 0;
    bool modified_ = false;
};

inline std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field,
                                                                 TBlobStreamMode mode) {
    // Reading is allowed in any state; any other mode needs dsEdit or dsInsert.
    if (mode != bmRead && State() != dsEdit && State() != dsInsert)
        DatabaseError(SNotEditing, this);
    // No buffer for the current state, e.g. browsing an empty dataset, gives no stream.
    if (!StateBuffer()) return nullptr;
    // A write stream starts empty, so even one never written to replaces the value.
    auto stream = std::make_unique<TMemoryBlobStream>(*this, *field, mode);
    if (mode == bmWrite) stream->SetSize(0);
    return stream;
}
