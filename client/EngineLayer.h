#pragma once
// IZDBEngineLayer: the engine below the client components, as one process-wide object. It is
// created before the session list and freed after it (TZDBEngine keeps that order), so its
// constructor and destructor are where process-wide engine state such as the database-data list
// with the built-in databases starts and ends. It builds the engine session of each connection.
#include "client/EngineSession.h"

#include <memory>

class IZDBEngineLayer {
public:
    virtual ~IZDBEngineLayer() = default;
    // A new, unconnected engine session carrying the settings; null when none can be built.
    virtual std::unique_ptr<IZDBEngineSession>
    CreateSession(const TZDBConnectionSettings& settings) = 0;
};
