#pragma once
// TZDBBaseSession: the engine side of one open database connection: its session id within its
// database, its transaction flag and the sequence values it drew. The local session implements
// the database operations; the sequence values are kept here. It is also what the table layer
// sees of the session (IZDBTableSession).
#include "engine/session/SessionNamedObjectSequenceValue.h"
#include "engine/tables/TableSession.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBBaseSession : public IZDBTableSession {
public:
    TZDBBaseSession() = default;
    ~TZDBBaseSession() override = default;
    TZDBBaseSession(const TZDBBaseSession&) = delete;
    TZDBBaseSession& operator=(const TZDBBaseSession&) = delete;

    // Slots, in this order.
    virtual bool IsConnected() const = 0;
    virtual void SetConnected(bool connected) = 0;
    virtual bool GetRepairMode() const = 0;
    virtual void SetRepairMode(bool repairMode) = 0;
    virtual void CreateDatabase() = 0;
    virtual void GetTableNames(std::vector<std::string>& list) = 0;
    virtual bool TableExists(const std::string& name) = 0;
    // Replaces any value kept under the same key (object id, or the name for id -1).
    virtual void SetSequenceValue(const TZDBSessionNamedObjectSequenceValue& value);
    // The first value whose name matches ignoring case, or null.
    virtual const TZDBSessionNamedObjectSequenceValue*
    FindSequenceValueByName(const std::string& name) const;
    virtual const TZDBSessionNamedObjectSequenceValue* FindSequenceValueById(int32_t id) const;
    virtual void DeleteSequenceValue(int32_t id);
    virtual void StartTransaction() = 0;
    virtual void Commit(bool flush) = 0;
    virtual void Rollback() = 0;
    virtual void FlushBuffers() = 0;

    // -1 until the database data assigns one on connect.
    int32_t SessionID() const override { return sessionId_; }
    bool InTransaction() const override { return inTransaction_; }
    // The table layer's view of the sequence values, keyed by the field's object id.
    void SetSequenceValue(int32_t objectID, const std::string& name, int64_t value) override;
    bool FindSequenceValue(int32_t objectID, int64_t& value) const override;

protected:
    int32_t sessionId_ = -1;
    bool inTransaction_ = false;

private:
    std::vector<std::unique_ptr<TZDBSessionNamedObjectSequenceValue>> sequenceValues_;
};
