#pragma once
// The table layer's factories for every kind of database: disk tables for database files, memory
// tables for MEMORY, temporary tables for TEMP. The layer that creates the database-data list
// hands them to it.
#include "engine/storage/DatabaseDataList.h"

// Fills in the factories not given (all of them by default).
TZDBTableFactories ZDBTableFactories(TZDBTableFactories given = {});
