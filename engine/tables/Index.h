#pragma once
// TZDBIndex: the base of a table's index objects: its own copy of the index definition and the
// index manager of its table.
#include "engine/tables/IndexDef.h"

class TZDBBaseIndexManager;

class TZDBIndex {
public:
    explicit TZDBIndex(TZDBBaseIndexManager* indexManager) : indexManager_(indexManager) {}
    TZDBIndex(const TZDBIndex&) = delete;
    TZDBIndex& operator=(const TZDBIndex&) = delete;
    virtual ~TZDBIndex() = default;

    const TZDBIndexDef& Definition() const { return definition_; }
    TZDBIndexDef& Definition() { return definition_; }
    TZDBBaseIndexManager* IndexManager() const { return indexManager_; }

protected:
    TZDBIndexDef definition_;

private:
    TZDBBaseIndexManager* indexManager_;
};
