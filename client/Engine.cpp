/*
 * Allows at most one running engine, tracked by a file-level pointer. The constructor claims that
 * pointer, the destructor frees the sessions before the layer and then releases it, and the static
 * accessors reach the engine through it.
 */
#include "client/Engine.h"

#include "client/LocalEngineLayer.h"
#include "client/SessionList.h"

#include <stdexcept>

namespace {
TZDBEngine* runningEngine = nullptr;
}

TZDBEngine::TZDBEngine() : TZDBEngine(std::make_unique<TZDBLocalEngineLayer>()) {}

TZDBEngine::TZDBEngine(std::unique_ptr<IZDBEngineLayer> layer) : layer_(std::move(layer)) {
    if (runningEngine) throw std::logic_error("The database engine is already started");
    runningEngine = this;
    try {
        sessions_ = std::make_unique<TZDBSessionList>();
    } catch (...) {
        // A failed session list releases the claim, so a later engine can still start.
        runningEngine = nullptr;
        throw;
    }
}

TZDBEngine::~TZDBEngine() {
    sessions_.reset();
    layer_.reset();
    runningEngine = nullptr;
}

TZDBEngine& TZDBEngine::Instance() {
    if (!runningEngine) throw std::logic_error("The database engine is not started");
    return *runningEngine;
}

TZDBSessionList& TZDBEngine::Sessions() {
    TZDBEngine& engine = Instance();
    // sessions_ is null only after the destructor has reset it.
    if (!engine.sessions_) throw std::logic_error("The database engine is ending");
    return *engine.sessions_;
}

TZDBSession& TZDBEngine::DefaultSession() {
    return Sessions().DefaultSession();
}

bool TZDBEngine::Started() {
    return runningEngine != nullptr;
}

void TZDBEngine::SetPrompts(IZDBPrompts* prompts) {
    prompts_ = prompts ? prompts : &silent_;
}
