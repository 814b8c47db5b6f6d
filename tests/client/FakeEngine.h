#pragma once
// A stand-in engine layer for the connection tests: it records what connections ask of their
// engine sessions and can refuse passwords or fail to build a session.
#include "client/Database.h"
#include "client/DatabaseUser.h"
#include "client/EngineLayer.h"
#include "client/Session.h"
#include "engine/base/ZDBException.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

struct TFakeEngineState {
    std::vector<TZDBConnectionSettings> created; // settings of every session built
    TZDBConnectionSettings granted;              // what a connected session reports back
    bool grantOverride = false;                  // report `granted` instead of the given settings
    bool buildNothing = false;                   // CreateSession returns null
    std::string filePassword;                    // non-empty: connecting needs this password
    std::string connectError;                    // non-empty: connecting fails with 20999
    bool repairNeeded = false;   // a connected session reports the file needs repair
    double formatVersion = 5.11; // and this format version
    int connects = 0;
    int disconnects = 0;
    int databasesCreated = 0;
    std::vector<std::string> tables;
    std::vector<std::string>* log = nullptr; // when set, "disconnect" and "layer end" go here
};

class TFakeEngineSession : public IZDBEngineSession {
public:
    TFakeEngineSession(TFakeEngineState& state, TZDBConnectionSettings settings)
        : state_(state), settings_(std::move(settings)) {}

    void SetConnected(bool connected) override {
        if (connected == connected_) return;
        if (connected) {
            if (!state_.filePassword.empty() && settings_.Password != state_.filePassword)
                throw EZDBException("Invalid password", 30445);
            if (!state_.connectError.empty()) throw EZDBException(state_.connectError, 20999);
            ++state_.connects;
        } else {
            ++state_.disconnects;
            if (state_.log) state_.log->push_back("disconnect");
        }
        connected_ = connected;
    }
    bool IsConnected() const override { return connected_; }
    TZDBConnectionSettings Settings() const override {
        return state_.grantOverride ? state_.granted : settings_;
    }
    bool RepairNeeded() const override { return state_.repairNeeded; }
    double FormatVersion() const override { return state_.formatVersion; }
    void CreateDatabase() override { ++state_.databasesCreated; }
    void GetTableNames(std::vector<std::string>& list) override {
        if (!state_.connectError.empty()) throw EZDBException("Cannot list", 20999);
        list.insert(list.end(), state_.tables.begin(), state_.tables.end());
    }
    bool TableExists(const std::string& name) override {
        for (const std::string& table : state_.tables)
            if (table == name) return true;
        return false;
    }
    void StartTransaction() override { inTransaction_ = true; }
    void Commit(bool) override { inTransaction_ = false; }
    void Rollback() override { inTransaction_ = false; }
    bool InTransaction() const override { return inTransaction_; }

private:
    TFakeEngineState& state_;
    TZDBConnectionSettings settings_;
    bool connected_ = false;
    bool inTransaction_ = false;
};

class TFakeEngineLayer : public IZDBEngineLayer {
public:
    explicit TFakeEngineLayer(TFakeEngineState& state) : state_(state) {}
    ~TFakeEngineLayer() override {
        if (state_.log) state_.log->push_back("layer end");
    }
    std::unique_ptr<IZDBEngineSession> CreateSession(const TZDBConnectionSettings& s) override {
        state_.created.push_back(s);
        if (state_.buildNothing) return nullptr;
        return std::make_unique<TFakeEngineSession>(state_, s);
    }

private:
    TFakeEngineState& state_;
};

// A dataset as far as its connection is concerned: it takes the connection through the session
// and gives it back on close, as the dataset component does.
class TFakeDataSet : public IZDBDatabaseUser {
public:
    TFakeDataSet(std::string name, bool query, std::vector<std::string>& log)
        : name_(std::move(name)), query_(query), log_(log) {}

    void Open(TZDBSession& session, const std::string& databaseName, TComponent* owner) {
        database_ = &session.OpenDatabase(databaseName, owner);
        database_->AddDataSet(*this);
    }
    void CloseDataSet() override {
        if (!database_) return;
        log_.push_back("close " + name_);
        TZDBDatabase* database = database_;
        database_ = nullptr;
        database->RemoveDataSet(*this);
        database->Session()->CloseDatabase(*database);
    }
    bool IsQuery() const override { return query_; }
    TZDBDatabase* Database() const { return database_; }

private:
    std::string name_;
    bool query_;
    std::vector<std::string>& log_;
    TZDBDatabase* database_ = nullptr;
};

// A folder of its own for each test, removed afterwards.
class TTestFolder {
public:
    TTestFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zdb-client-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TTestFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Creates a small file and returns its full path.
    std::string Touch(const std::string& name) const {
        std::ofstream(File(name)) << "zdb";
        return File(name);
    }

private:
    std::filesystem::path path_;
};

// The message of the error of type E that the call raises, or "<no error>".
template <typename E, typename F> std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.Message();
    }
    return "<no error>";
}
