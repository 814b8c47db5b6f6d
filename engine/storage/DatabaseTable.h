#pragma once
// IZDBDatabaseTable: what a database data object needs of the table data objects it owns. The
// table layer's table data implements it and creates its objects through a
// TZDBTableDataFactory handed to the database data by the layer that creates it; the database
// data never looks further into a table.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TZDBDatabaseData;

class IZDBDatabaseTable {
public:
    virtual ~IZDBDatabaseTable() = default;
    virtual const std::string& TableName() const = 0;
    // Drops the session's work on the table after its page changes were rolled back.
    virtual void RollbackSession(int32_t session) = 0;
};

// Makes the table data object of the named table of a database.
using TZDBTableDataFactory =
    std::function<std::unique_ptr<IZDBDatabaseTable>(TZDBDatabaseData&, const std::string&)>;
