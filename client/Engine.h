#pragma once
// TZDBEngine: the process-wide start and end of the database engine. The program creates one
// before its first window and frees it after the last one has gone:
//
//     int main() { TZDBEngine engine; ... run the windows ... }
//
// Start: the engine layer (this process's own engine unless another is given; it starts the
// engine's process-wide state, the database-data list with "MEMORY" and "TEMP"), then the
// session list with the default session "Default". End, in reverse: the session list (freeing,
// and so stopping, every session), then the engine layer.
//
// Given a null engine layer the client components work (sessions, names, use counts) but
// opening a database file fails with EZDBException 20300, which says the engine session is not
// available.
#include "client/EngineLayer.h"
#include "client/Prompts.h"

#include <memory>

class TZDBSessionList;
class TZDBSession;

class TZDBEngine {
public:
    // With this process's own engine.
    TZDBEngine();
    explicit TZDBEngine(std::unique_ptr<IZDBEngineLayer> layer);
    ~TZDBEngine();
    TZDBEngine(const TZDBEngine&) = delete;
    TZDBEngine& operator=(const TZDBEngine&) = delete;

    // The running engine; these throw std::logic_error when no engine has been started.
    static TZDBEngine& Instance();
    static TZDBSessionList& Sessions();
    static TZDBSession& DefaultSession();
    static bool Started();

    // Null when the process runs without an engine layer.
    IZDBEngineLayer* Layer() const { return layer_.get(); }

    // The application's dialogs; the silent default until one is set. Not owned; null restores
    // the silent default.
    IZDBPrompts& Prompts() const { return *prompts_; }
    void SetPrompts(IZDBPrompts* prompts);

private:
    std::unique_ptr<IZDBEngineLayer> layer_;
    std::unique_ptr<TZDBSessionList> sessions_;
    IZDBPrompts silent_;
    IZDBPrompts* prompts_ = &silent_;
};
