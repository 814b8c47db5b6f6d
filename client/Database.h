#pragma once
// TZDBDatabase: a database connection. It lives in a session (SessionName, by default the session
// it was created in), is found there by its alias DatabaseName, and while open holds one engine
// session on the file DatabaseFileName.
//
// Names: a session holds one connection per name. Setting DatabaseName checks the name against
// the other connections of the session: another connection of that name that is not temporary or
// is in use gives "Duplicate database name '%s'" (unless both have HandleShared); an unused
// temporary one is freed instead. The check is skipped while the owner is loading (see
// TComponent::BeginLoading).
//
// Several windows on one connection name: datasets find the FIRST connection of a name in their
// session, so every window works on the main window's connection. A window that needs nothing of
// its own just uses the name in its datasets, or TZDBSession::FindDatabase(name) to reach the
// connection itself. A window that carries a connection of its own under the same name (as the
// catalogue's add and picture windows do, to open the same file) creates it while its root
// component is loading:
//
//     root.BeginLoading();
//     auto* db = new TZDBDatabase(&root);
//     db->SetName("Database");
//     db->SetDatabaseName("kvitems");
//     ...
//     root.EndLoading();
//
// Both connections then stay registered without a duplicate error, datasets keep using the first
// one, and the window's own connection opens and closes with the window. Outside loading the
// duplicate check stands, so a second connection given a name in use is still refused.
//
// Open: "Database name missing" without a name (temporary connections excepted); the session is
// looked up (EZDBException 20002 for an unknown SessionName) and started; with HandleShared an
// open connection of the same name that also has HandleShared lends its engine session; a
// missing file gives "Database file '%s' does not exist"; then the engine layer builds and
// connects the engine session ("Database open error" when it cannot), asking for a password when
// the engine refuses the current one (OnPassword, else the application's password prompt, never
// in SilentMode), and the granted settings are copied back.
//
// A file that was not closed correctly, or is of an older format, may be repaired on the way
// (never in SilentMode): an old format is converted after telling the user; otherwise
// OnNeedRepair decides, else the application's Yes/No question (the silent default is no).
// Repairing closes the engine session, rebuilds the file and connects again; a failure gives
// EZDBException 20238. The questions and messages go through the application's prompts
// (TZDBEngine::SetPrompts).
//
// Close closes the datasets using the connection (queries first, then the others last to first),
// frees the engine session (or forgets a borrowed one) and resets the use count.
#include "client/DatabaseUser.h"
#include "client/EngineSession.h"
#include "platform/component/Component.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TZDBSession;

class TZDBDatabase : public TComponent {
public:
    using TPasswordEvent = std::function<void(TComponent* sender, bool& continueOpen)>;
    using TRepairProgressEvent =
        std::function<void(TComponent* sender, int percent, bool& continueRepair)>;
    using TNeedRepairEvent = std::function<void(TComponent* sender, bool& repair)>;

    explicit TZDBDatabase(TComponent* owner);
    ~TZDBDatabase() override;

    // Published properties.
    bool Connected() const { return engineSession_ != nullptr; }
    void SetConnected(bool connected);
    std::string CurrentVersion() const;
    const std::string& DatabaseFileName() const { return settings_.DatabaseFileName; }
    void SetDatabaseFileName(const std::string& fileName);
    const std::string& DatabaseName() const { return settings_.DatabaseName; }
    void SetDatabaseName(const std::string& name);
    bool Exclusive() const { return settings_.Exclusive; }
    void SetExclusive(bool exclusive) { settings_.Exclusive = exclusive; }
    const std::string& Password() const { return settings_.Password; }
    void SetPassword(const std::string& password) { settings_.Password = password; }
    // Overwrites the stored password in place and empties it, for callers that need it no
    // longer once the file is open.
    void WipePassword();
    bool ReadOnly() const { return settings_.ReadOnly; }
    void SetReadOnly(bool readOnly) { settings_.ReadOnly = readOnly; }
    bool HandleShared() const { return handleShared_; }
    void SetHandleShared(bool shared) { handleShared_ = shared; }
    bool KeepConnection() const { return keepConnection_; }
    void SetKeepConnection(bool keep) { keepConnection_ = keep; }
    int32_t MaxConnections() const { return settings_.MaxConnections; }
    void SetMaxConnections(int32_t count) { settings_.MaxConnections = count; }
    bool MultiUser() const { return settings_.MultiUser; }
    void SetMultiUser(bool multiUser) { settings_.MultiUser = multiUser; }
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    bool SilentMode() const { return silentMode_; }
    void SetSilentMode(bool silent) { silentMode_ = silent; }
    bool DisableTempFiles() const { return disableTempFiles_; }
    void SetDisableTempFiles(bool disable) { disableTempFiles_ = disable; }
    TPasswordEvent OnPassword;
    TNotifyEvent BeforeRepair;
    TRepairProgressEvent OnRepairProgress;
    TNotifyEvent AfterRepair;
    TNeedRepairEvent OnNeedRepair;

    // Settings that travel into the engine session and a created file; after an open they hold
    // the file's values.
    int32_t EncryptionAlgorithm() const { return settings_.EncryptionAlgorithm; }
    void SetEncryptionAlgorithm(int32_t algorithm) { settings_.EncryptionAlgorithm = algorithm; }
    int32_t PageSize() const { return settings_.PageSize; }
    void SetPageSize(int32_t size) { settings_.PageSize = size; }
    int32_t PagesPerExtent() const { return settings_.PagesPerExtent; }
    void SetPagesPerExtent(int32_t pages) { settings_.PagesPerExtent = pages; }

    void Open();
    void Close();
    void CreateDatabase();
    void DeleteDatabase();
    // Rebuilds the file into a fresh copy; returns success, with the errors met while copying
    // in `errorText`.
    bool RepairDatabase(std::string& errorText);
    // Opens for the call when closed (and closes again); errors leave the list as filled so far.
    void GetTableNames(std::vector<std::string>& list);
    // Opens when closed and stays open.
    bool TableExists(const std::string& name);
    void StartTransaction();
    void Commit(bool flush);
    void Rollback();
    bool InTransaction() const;

    TZDBSession* Session() const { return session_; }
    // Moves the connection to the session that SessionName names (checking its name there) and
    // starts that session. For datasets that found this connection in the default session
    // although it names another one.
    TZDBSession& AttachSession() { return Attach(true); }
    // Created by a session on a dataset's behalf (TZDBSession::OpenDatabase).
    bool Temporary() const { return temporary_; }
    int UseCount() const { return useCount_; }
    // True while the engine session is borrowed from another connection (HandleShared).
    bool SharesHandle() const { return sharedHandle_; }
    IZDBEngineSession* EngineSession() const { return engineSession_; }

    void AddDataSet(IZDBDatabaseUser& dataSet);
    void RemoveDataSet(IZDBDatabaseUser& dataSet);
    int DataSetCount() const { return static_cast<int>(dataSets_.size()); }

protected:
    void Loaded() override;

private:
    friend class TZDBSession;
    // A connection registered with the given session (or, when null, with the owner's session
    // that has AutoSessionName on, else the default session).
    TZDBDatabase(TComponent* owner, TZDBSession* session);

    // Looks up the session by SessionName (GetSession when opening, FindSession otherwise) and
    // moves the registration there after checking the name; when opening, starts it.
    TZDBSession& Attach(bool opening);
    void RequireName() const;
    void CheckDuplicateName(TZDBSession& session, const std::string& name);
    bool TakeOverSharedHandle();
    void OpenEngineSession();
    bool AskPassword();
    // Whether a file that needs repair is to be repaired now (asking when it must).
    bool DecideRepair(const IZDBEngineSession& session);
    void RepairOnOpen();
    void CloseDataSets();
    void CloseSharers();
    void ReleaseEngineSession();
    void Detach();

    TZDBConnectionSettings settings_;
    bool handleShared_ = false;
    bool keepConnection_ = true;
    bool silentMode_ = false;
    bool disableTempFiles_ = false;
    std::string sessionName_;

    TZDBSession* session_ = nullptr;
    IZDBEngineSession* engineSession_ = nullptr;
    std::unique_ptr<IZDBEngineSession> ownedEngineSession_;
    std::vector<IZDBDatabaseUser*> dataSets_;
    int useCount_ = 0;
    bool temporary_ = false;
    bool sharedHandle_ = false;
    bool connectOnLoaded_ = false;
    bool closing_ = false;
    // Set while a repair runs, so that the connections it opens do not ask again.
    bool suppressRepairQuestions_ = false;
};
