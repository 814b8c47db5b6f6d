#pragma once
// IZDBSQLQueryContext: what the SQL processor asks of the component that owns it (the query
// component, or a tool that runs SQL without one): the session and connection its names refer
// to, and the settings the component publishes. The processor never owns its context.
#include <string>

class IZDBSQLQueryContext {
public:
    virtual ~IZDBSQLQueryContext() = default;
    // The session name (empty: the default session) and the connection's DatabaseName, through
    // which statements open their tables.
    virtual std::string SessionName() const = 0;
    virtual std::string DatabaseName() const = 0;
    // Ask for an editable result where one is possible (a single-table SELECT).
    virtual bool RequestLive() const { return false; }
    // Table names refer to in-memory tables unless a statement says otherwise.
    virtual bool InMemory() const { return false; }
    // The component's own name, used to prefix its errors (may be empty).
    virtual std::string ComponentName() const { return {}; }
};
