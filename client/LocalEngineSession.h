#pragma once
// TZDBLocalEngineSession: a connection's engine session in this process's own engine: the
// engine's local session, given the connection's settings and read back after connecting.
#include "client/EngineSession.h"
#include "engine/session/LocalSession.h"

class TZDBDatabaseDataList;

class TZDBLocalEngineSession : public IZDBEngineSession {
public:
    TZDBLocalEngineSession(TZDBDatabaseDataList& databases, const TZDBConnectionSettings& settings);

    void SetConnected(bool connected) override { session_.SetConnected(connected); }
    bool IsConnected() const override { return session_.IsConnected(); }
    TZDBConnectionSettings Settings() const override;
    bool RepairNeeded() const override { return session_.RepairNeeded(); }
    double FormatVersion() const override { return session_.FormatVersion(); }

    void CreateDatabase() override { session_.CreateDatabase(); }
    void GetTableNames(std::vector<std::string>& list) override { session_.GetTableNames(list); }
    bool TableExists(const std::string& name) override { return session_.TableExists(name); }

    // A local cursor on this session.
    std::unique_ptr<TZDBCursor> CreateCursor() override;

    void StartTransaction() override { session_.StartTransaction(); }
    void Commit(bool flush) override { session_.Commit(flush); }
    void Rollback() override { session_.Rollback(); }
    bool InTransaction() const override { return session_.InTransaction(); }

    TZDBLocalSession& Session() { return session_; }

private:
    TZDBLocalSession session_;
};
