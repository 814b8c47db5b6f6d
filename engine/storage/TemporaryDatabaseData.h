#pragma once
// TZDBTemporaryDatabaseData: the built-in database "TEMP", which holds intermediate and result
// tables that spill to temporary files when they grow.
#include "engine/storage/BuiltInDatabaseData.h"

class TZDBTemporaryDatabaseData : public TZDBBuiltInDatabaseData {
public:
    static constexpr const char* DatabaseName = "TEMP";

    explicit TZDBTemporaryDatabaseData(TZDBTableDataFactory tableFactory = nullptr)
        : TZDBBuiltInDatabaseData(DatabaseName, std::move(tableFactory)) {}
};
