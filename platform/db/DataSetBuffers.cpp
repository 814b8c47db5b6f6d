// TDataSet: the ring of record buffers, navigation and bookmarks.
//
// Invariants while open: buffers_ holds bufferCount_ + 1 buffers; buffers 0..recordCount_-1
// hold consecutive records; activeRecord_ < recordCount_ unless the dataset is empty;
// currentRecord_ is the buffer whose record the cursor stands on, or -1 when unknown.
#include "platform/db/DBConsts.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"

#include <algorithm>

using namespace DBConsts;

// Returns nullptr only while no buffers are allocated. Otherwise it relies on activeRecord_
// staying inside the list, which holds bufferCount_ + 1 entries.
TRecordBuffer TDataSet::ActiveBuffer() const {
    return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)];
}

// Buffers are freed and allocated only at the back. As long as recordCount_ does not exceed size,
// the records in the front slots keep their buffers.
void TDataSet::SetBufListSize(int size) {
    while (static_cast<int>(buffers_.size()) > size) {
        TRecordBuffer buffer = buffers_.back();
        buffers_.pop_back();
        FreeRecordBuffer(buffer);
    }
    buffers_.reserve(static_cast<size_t>(size));
    while (static_cast<int>(buffers_.size()) < size)
        buffers_.push_back(AllocRecordBuffer());
}

// Takes the largest buffer count any link of any data source asks for, and never less than 1. For
// example, a link asking for 20 and another asking for 1 give 20.
int TDataSet::LinkBufferCount() const {
    int count = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->dataLinks_)
            count = std::max(count, link->BufferCount());
    return count;
}

void TDataSet::UpdateBufferCount() {
    // While closed the count is taken when the dataset opens.
    if (bufferCount_ > 0 && !IsDestroying()) SetBufferCount(LinkBufferCount());
}

// Example of shrinking: count 5, recordCount_ 10, activeRecord_ 7. drop = max(0, 7 - 4) = 3, and
// the rotate brings old buffers 3..9 to the front. The first five slots now hold old records 3..7,
// and the active record sits at index 4. Shift -3 tells the links that rows moved up by three.
void TDataSet::SetBufferCount(int count) {
    if (count == bufferCount_) return;
    int shift = 0;
    if (recordCount_ > count) {
        // Keep the active record: drop records from the front as far as needed, then the back.
        int drop = std::max(0, activeRecord_ - (count - 1));
        std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + recordCount_);
        activeRecord_ -= drop;
        recordCount_ = count;
        shift = -drop;
        // The buffers have changed places, so currentRecord_ no longer names the buffer the cursor
        // stands on.
        CursorPosChanged();
    }
    // The extra buffer is the scratch slot at index recordCount_. GetNextRecord, GetPriorRecord
    // and Resync fetch into it.
    SetBufListSize(count + 1);
    bool grew = count > bufferCount_;
    bufferCount_ = count;
    // When the ring grows it fills forward first and then backward, so the active record stays
    // put. Earlier records are fetched only when the end is reached.
    if (grew) {
        GetNextRecords();
        GetPriorRecords();
    }
    if (Active()) DataEvent(deDataSetChange, shift);
}

// Moves one buffer from index from to index to, and the buffers between shift by one. For example,
// on [A,B,C,D], MoveBuffer(0,3) gives [B,C,D,A] and MoveBuffer(3,0) gives [D,A,B,C].
void TDataSet::MoveBuffer(int from, int to) {
    auto first = buffers_.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else if (from > to)
        std::rotate(first + to, first + from, first + from + 1);
}

// Positions the underlying cursor on the record that the buffer holds. BOF and EOF buffers put the
// cursor at the start or the end. The early return avoids repositioning a cursor that is already
// there.
void TDataSet::SetCurrentRecord(int index) {
    if (currentRecord_ == index) return;
    TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
        InternalSetToRecord(buffer);
        break;
    case TBookmarkFlag::bfBOF:
        InternalFirst();
        break;
    case TBookmarkFlag::bfEOF:
        InternalLast();
        break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

void TDataSet::ActivateBuffers() {
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

// Fetches the record after the ring's last one into the scratch slot. A full ring moves buffer 0
// into the scratch position, so the new record lands at recordCount_ - 1. activeRecord_ is not
// changed in that case, so the active index then names the following record, and MoveBy
// compensates for this.
bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (recordCount_ > 0) {
        SetCurrentRecord(recordCount_ - 1);
        // An inserted record that pushed the ring's last record out stands on that record,
        // which then comes next.
        if (state_ == dsInsert && currentRecord_ == activeRecord_ &&
            GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfInserted)
            mode = gmCurrent;
    }
    if (GetRecord(buffers_[static_cast<size_t>(recordCount_)], mode, true) != grOK) {
        // A failed fetch may still have moved the cursor, so its buffer position is given up. The
        // scratch contents are ignored.
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0)
        ActivateBuffers();
    else if (recordCount_ < bufferCount_)
        ++recordCount_;
    else
        MoveBuffer(0, recordCount_);
    currentRecord_ = recordCount_ - 1;
    return true;
}

// The fetched record moves to slot 0 and the others shift up. When the ring is not full,
// activeRecord_ is raised so it keeps naming the same record. When it is full, the last record
// falls into the scratch slot and activeRecord_ is left as it was.
bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    if (GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_) {
            ++recordCount_;
            ++activeRecord_;
        }
    }
    currentRecord_ = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int count = 0;
    // Stops when the ring is full or the cursor runs out, and returns how many records were added.
    while (recordCount_ < bufferCount_ && GetNextRecord())
        ++count;
    return count;
}

int TDataSet::GetPriorRecords() {
    int count = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord())
        ++count;
    return count;
}

// Rebuilds the ring around the cursor's record. With rmExact a missing record raises an error.
// Otherwise it falls back to the next record, then the prior one, and empties the dataset only
// when all three fetches fail.
void TDataSet::Resync(TResyncMode mode) {
    TRecordBuffer scratch = buffers_[static_cast<size_t>(recordCount_)];
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(scratch, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(scratch, gmCurrent, false) != grOK &&
               GetRecord(scratch, gmNext, false) != grOK &&
               GetRecord(scratch, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Sets how many records are to stay above the active one. rmCenter with bufferCount_ 9 gives
    // 4; without it, the active row keeps its place.
    int before = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    // Puts the fetched scratch record into slot 0 as the lone active record before the ring is
    // refilled around it.
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    try {
        // Each GetPriorRecord in a ring that is not full raises activeRecord_, so the resynced
        // record stays active.
        while (before > 0 && GetPriorRecord())
            --before;
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        // Links are still told of the change, so they redraw from the partly filled ring before
        // the error continues.
        DataEvent(deDataSetChange);
        throw;
    }
    DataEvent(deDataSetChange);
}

// --- navigation ---------------------------------------------------------------------------------

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    // ClearBuffers leaves bof_ and eof_ true. If the dataset is empty, the GetNextRecord below
    // fails and both flags stay true.
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    // The active record is the first record, so bof_ is set after the fill.
    bof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        // InternalLast places the cursor past the end, so the first prior fetch yields the last
        // record. The fill that follows keeps it active at the bottom.
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange);
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Returns the signed number of records actually moved. For example, MoveBy(5) with only 2 records
// left after the active one returns 2 and sets eof_.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    // A zero distance, or a move toward an edge already reached, does nothing and fires no scroll
    // events.
    if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
    DoBeforeScroll();
    bof_ = false;
    eof_ = false;
    int moved = 0;
    int shift = 0; // how far the buffered records moved within the ring
    try {
        while (distance > 0) {
            if (activeRecord_ < recordCount_ - 1) {
                ++activeRecord_;
            } else {
                int before = recordCount_;
                bool full = recordCount_ == bufferCount_;
                if (!GetNextRecord()) {
                    eof_ = true;
                    break;
                }
                // With an empty ring the fetched record becomes active. With a full ring,
                // GetNextRecord already shifted the buffers so the last slot holds the new record,
                // and each dropped first record counts as -1 shift. Otherwise the ring grew, and
                // the active index follows the new last record.
                if (before == 0)
                    activeRecord_ = 0;
                else if (full)
                    --shift; // the ring dropped its first record; the new one is active
                else
                    ++activeRecord_;
            }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (activeRecord_ > 0) {
                --activeRecord_;
            } else {
                if (!GetPriorRecord()) {
                    bof_ = true;
                    break;
                }
                // GetPriorRecord put the new record in slot 0, possibly after raising
                // activeRecord_. Resetting the index to 0 makes the new record active. Example: 3
                // records with active 0 give active 0 and shift 1.
                ++shift;
                activeRecord_ = 0;
            }
            ++distance;
            --moved;
        }
    } catch (...) {
        DataEvent(deDataSetChange, shift);
        throw;
    }
    // The scroll event carries the shift, so links can move their rows rather than redraw
    // everything.
    DataEvent(deDataSetScroll, shift);
    DoAfterScroll();
    return moved;
}

void TDataSet::Refresh() {
    DoBeforeRefresh();
    CheckBrowseMode();
    // Pins the cursor to the active record so that Resync(0) reloads around it. Resync also runs
    // after a failed refresh, so the ring is not left stale.
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        Resync(0);
        throw;
    }
    Resync(0);
    DoAfterRefresh();
}

// --- bookmarks ----------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
    // Only a buffer fetched from the cursor (bfCurrent) carries bookmark data. Inserted, BOF and
    // EOF buffers do not.
    return (state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    // An empty bookmark means there is none, and GotoBookmark ignores it.
    if (!BookmarkAvailable()) return {};
    TBookmark bookmark(static_cast<size_t>(bookmarkSize_));
    GetBookmarkData(ActiveBuffer(), bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    // A bookmark of the wrong size is reported as a record that was not found.
    if (static_cast<int>(bookmark.size()) != bookmarkSize_) DatabaseError(SRecordNotFound, this);
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    // rmExact raises if the target record is gone, and rmCenter places it in the middle of the
    // ring.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}
