#pragma once
// TZDBMemoryDatabaseData: the built-in database "MEMORY", whose tables keep their records in
// the process for as long as the tables exist.
#include "engine/storage/BuiltInDatabaseData.h"

class TZDBMemoryDatabaseData : public TZDBBuiltInDatabaseData {
public:
    static constexpr const char* DatabaseName = "MEMORY";

    explicit TZDBMemoryDatabaseData(TZDBTableDataFactory tableFactory = nullptr)
        : TZDBBuiltInDatabaseData(DatabaseName, std::move(tableFactory)) {}
};
