#pragma once
// TZDBDatabaseDataList: the process-wide list of database data objects: the built-in "MEMORY"
// and "TEMP" databases, created with the list and kept until it goes, and one disk database
// data per database file that some session of the process has open.
//
// The engine sessions find-or-create, connect, disconnect and create databases under Lock(), so
// that two sessions opening one file at the same time end up sharing one object. The table
// layer's factories, given at creation, are handed to every database data made here.
#include "engine/storage/DatabaseData.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct TZDBTableFactories {
    TZDBTableDataFactory Memory;
    TZDBTableDataFactory Temporary;
    TZDBTableDataFactory Disk;
};

class TZDBDatabaseDataList {
public:
    explicit TZDBDatabaseDataList(TZDBTableFactories factories = {});
    ~TZDBDatabaseDataList();
    TZDBDatabaseDataList(const TZDBDatabaseDataList&) = delete;
    TZDBDatabaseDataList& operator=(const TZDBDatabaseDataList&) = delete;

    std::recursive_mutex& Lock() { return mutex_; }

    // The object a session with this database name and file name uses, or null: a database
    // name of exactly "MEMORY" or "TEMP" (case-sensitive) names that built-in database;
    // otherwise the disk database of the same file. File names are compared as the file system
    // does: two spellings of one path match, names differing in letter case are different
    // files.
    TZDBDatabaseData* Find(const std::string& databaseName, const std::string& fileName);
    TZDBDatabaseData& Add(std::unique_ptr<TZDBDatabaseData> data);
    // Takes the object out of the list and frees it.
    void Remove(TZDBDatabaseData& data);

    int Count();
    TZDBDatabaseData& Items(int index);
    const TZDBTableDataFactory& DiskTableFactory() const { return factories_.Disk; }

private:
    TZDBDatabaseData* FindByName(const std::string& name);

    TZDBTableFactories factories_;
    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<TZDBDatabaseData>> items_;
};
