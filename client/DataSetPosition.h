#pragma once
// TZDBCursorPositionKeeper: remembers a cursor's position and current buffer and puts them back
// when the scope ends, for the dataset requests that look at other records (record numbers,
// bookmark checks, BLOB opens, lookups) without moving the dataset. TZDBCursorBufferKeeper puts
// back only the buffer, for requests that move the cursor through a scratch buffer of their own
// (the cursor must not keep pointing at it once it is gone).
#include "engine/cursor/Cursor.h"

class TZDBCursorBufferKeeper {
public:
    explicit TZDBCursorBufferKeeper(TZDBCursor& cursor)
        : cursor_(cursor), buffer_(cursor.Buffer()) {}
    ~TZDBCursorBufferKeeper() { cursor_.SetBuffer(buffer_); }
    TZDBCursorBufferKeeper(const TZDBCursorBufferKeeper&) = delete;
    TZDBCursorBufferKeeper& operator=(const TZDBCursorBufferKeeper&) = delete;

private:
    TZDBCursor& cursor_;
    uint8_t* buffer_;
};

class TZDBCursorPositionKeeper {
public:
    explicit TZDBCursorPositionKeeper(TZDBCursor& cursor)
        : cursor_(cursor), buffer_(cursor.Buffer()), id_(cursor.RecordID()),
          beforeFirst_(cursor.BeforeFirst()), afterLast_(cursor.AfterLast()) {}
    ~TZDBCursorPositionKeeper() {
        cursor_.SetBuffer(buffer_);
        try {
            if (beforeFirst_)
                cursor_.First();
            else if (afterLast_)
                cursor_.Last();
            else
                cursor_.SetRecordID(id_);
        } catch (...) {
            // Marking a position cannot fail in practice; a scope end cannot report it anyway.
        }
    }
    TZDBCursorPositionKeeper(const TZDBCursorPositionKeeper&) = delete;
    TZDBCursorPositionKeeper& operator=(const TZDBCursorPositionKeeper&) = delete;

private:
    TZDBCursor& cursor_;
    uint8_t* buffer_;
    TZDBRecordID id_;
    bool beforeFirst_;
    bool afterLast_;
};
