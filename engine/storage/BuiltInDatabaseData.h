#pragma once
// TZDBBuiltInDatabaseData: what the built-in databases MEMORY and TEMP have in common: they
// live in the process from engine start to engine end, shared by every session that names them,
// and issue object ids from a counter of their own (the next id is the counter plus one).
#include "engine/storage/DatabaseData.h"

class TZDBBuiltInDatabaseData : public TZDBDatabaseData {
public:
    using TZDBDatabaseData::TZDBDatabaseData;

    bool FreeWhenIdle() override { return false; }
    int32_t NextObjectID() override;

private:
    int32_t objectCounter_ = 0;
};
