#pragma once
// IZDBDatabaseUser: what a connection needs of a dataset that uses it. A dataset adds itself to
// the connection (TZDBDatabase::AddDataSet) after the session's OpenDatabase, and on giving the
// connection up removes itself and calls the session's CloseDatabase.
class IZDBDatabaseUser {
public:
    virtual ~IZDBDatabaseUser() = default;
    // Closes the dataset; it removes itself from the connection while doing so.
    virtual void CloseDataSet() = 0;
    // Queries are closed before the other datasets when their connection closes.
    virtual bool IsQuery() const = 0;
};
