/*
 * Builds the in-process engine layer: the constructor fills the database list from the table
 * factories and registers the expression layer, and every session it creates shares that one list.
 */
#include "client/LocalEngineLayer.h"

#include "client/LocalEngineSession.h"
#include "engine/tables/TableFactories.h"
#include "sql/ScanFilter.h"

TZDBLocalEngineLayer::TZDBLocalEngineLayer(TZDBTableFactories factories)
    : databases_(ZDBTableFactories(std::move(factories))) {
    RegisterExpressionLayer();
}

std::unique_ptr<IZDBEngineSession>
TZDBLocalEngineLayer::CreateSession(const TZDBConnectionSettings& settings) {
    return std::make_unique<TZDBLocalEngineSession>(databases_, settings);
}
