#pragma once
// TZDBLocalEngineLayer: the engine of this process under the client components. It starts and
// ends the engine's process-wide state: the database-data list with the built-in "MEMORY" and
// "TEMP" databases, then one disk database per file that a connection opens.
#include "client/EngineLayer.h"
#include "engine/storage/DatabaseDataList.h"

class TZDBLocalEngineLayer : public IZDBEngineLayer {
public:
    // Factories not given are the table layer's own (ZDBTableFactories).
    explicit TZDBLocalEngineLayer(TZDBTableFactories factories = {});

    std::unique_ptr<IZDBEngineSession>
    CreateSession(const TZDBConnectionSettings& settings) override;

    TZDBDatabaseDataList& Databases() { return databases_; }

private:
    TZDBDatabaseDataList databases_;
};
