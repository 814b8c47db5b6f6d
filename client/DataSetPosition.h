#pragma once
// TZDBCursorPositionKeeper: remembers a cursor's position and current buffer and puts them back
// when the scope ends, for the dataset requests that look at other records (record numbers,
// bookmark checks, BLOB opens, lookups) without moving the dataset.
#include "engine/cursor/Cursor.h"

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
