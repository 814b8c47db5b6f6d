/*
 * Adapts the engine's local session to the client's session interface. The constructor copies the
 * connection settings into the local session's settings, Settings copies them back out, and
 * cursors are created over the same local session. The encryption algorithm travels inside the
 * password as its cipher id.
 */
#include "client/LocalEngineSession.h"

#include "engine/cursor/LocalCursor.h"

#include <limits>

namespace {

// Cipher ids are bytes; anything else names no cipher, and the engine says so when it needs one.
uint8_t CipherIdOf(int32_t algorithm) {
    // Values 0 to 255 pass unchanged; anything outside, such as -1 or 300, becomes 255.
    return algorithm >= 0 && algorithm <= std::numeric_limits<uint8_t>::max()
               ? static_cast<uint8_t>(algorithm)
               : std::numeric_limits<uint8_t>::max();
}

} // namespace

TZDBLocalEngineSession::TZDBLocalEngineSession(TZDBDatabaseDataList& databases,
                                               const TZDBConnectionSettings& settings)
    : session_(databases) {
    TZDBLocalSessionSettings& s = session_.Settings();
    s.DatabaseName = settings.DatabaseName;
    s.DatabaseFileName = settings.DatabaseFileName;
    s.ReadOnly = settings.ReadOnly;
    s.Exclusive = settings.Exclusive;
    s.MaxConnections = settings.MaxConnections;
    s.MultiUser = settings.MultiUser;
    // Password and cipher id are stored together in one TZDBPassword, so the cipher kept is the
    // byte CipherIdOf gives.
    s.Password = TZDBPassword(settings.Password, CipherIdOf(settings.EncryptionAlgorithm));
    s.PageSize = settings.PageSize;
    s.PagesPerExtent = settings.PagesPerExtent;
}

TZDBConnectionSettings TZDBLocalEngineSession::Settings() const {
    const TZDBLocalSessionSettings& s = session_.Settings();
    TZDBConnectionSettings settings;
    settings.DatabaseName = s.DatabaseName;
    settings.DatabaseFileName = s.DatabaseFileName;
    // The password stays where it is: nothing reads it back.
    settings.EncryptionAlgorithm = s.Password.CipherId();
    settings.PageSize = s.PageSize;
    settings.PagesPerExtent = s.PagesPerExtent;
    settings.MaxConnections = s.MaxConnections;
    settings.ReadOnly = s.ReadOnly;
    settings.Exclusive = s.Exclusive;
    settings.MultiUser = s.MultiUser;
    return settings;
}

std::unique_ptr<TZDBCursor> TZDBLocalEngineSession::CreateCursor() {
    return std::make_unique<TZDBLocalCursor>(session_);
}
