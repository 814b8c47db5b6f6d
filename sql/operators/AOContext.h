#pragma once
// TZDBAOContext: what the operators of one query need to make their result tables: the
// query's session, its database name and in-memory setting, and whether temporary work data
// stays in memory.
#include <string>

struct TZDBAOContext {
    std::string SessionName;
    std::string DatabaseName;
    bool InMemory = false;
    bool NoTemporaryFiles = false;
};
