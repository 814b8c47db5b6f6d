#pragma once
// IZDBTableSession: what the table layer needs of the engine session a cursor works for: its id
// within the database, whether it is in a transaction or has the database open in multi-user
// mode, and its sequence values (the last value it drew from each autoincrement field). The
// session layer, above this one, supplies it.
#include <cstdint>
#include <string>

class IZDBTableSession {
public:
    virtual ~IZDBTableSession() = default;
    virtual int32_t SessionID() const = 0;
    virtual bool InTransaction() const = 0;
    virtual bool MultiUser() const = 0;
    // Keeps the value as the last one of the sequence with this object id (and name).
    virtual void SetSequenceValue(int32_t objectID, const std::string& name, int64_t value) = 0;
    // The value kept for the object id; false when there is none.
    virtual bool FindSequenceValue(int32_t objectID, int64_t& value) const = 0;
};
