#pragma once
// TZDBBaseConstraintManager: the constraints of one table (primary key, unique, NOT NULL,
// check), their names and the links to the fields and indexes they name, and the check of a
// record before it is inserted or updated.
#include "engine/tables/ConstraintDefs.h"

#include <cstdint>
#include <functional>
#include <string>

class TStream;
class TZDBBaseIndexManager;
class TZDBFieldDefs;
class TZDBIndexDef;
class TZDBIndexDefs;

class TZDBBaseConstraintManager {
public:
    TZDBBaseConstraintManager() = default;
    TZDBBaseConstraintManager(const TZDBBaseConstraintManager&) = delete;
    TZDBBaseConstraintManager& operator=(const TZDBBaseConstraintManager&) = delete;
    virtual ~TZDBBaseConstraintManager() = default;

    const TZDBConstraintDefs& Constraints() const { return constraints_; }
    void LoadFromStream(TStream& stream) { constraints_.LoadFromStream(stream); }
    void SaveToStream(TStream& stream) const { constraints_.SaveToStream(stream); }

    // Takes the definitions for the table: only primary, unique, NOT NULL and check
    // constraints ("Not implemented yet", 30058); each gets a new object id and the table's
    // name; their names are resolved to the indexes and fields they name, and unnamed NOT NULL
    // and check constraints are named.
    void SetConstraintDefs(const TZDBConstraintDefs& source, const std::string& table,
                           const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                           const std::function<int32_t()>& nextObjectID);
    // The primary-key or unique constraint an index's flags call for ("C_PK" or "C_Unique" and
    // "$" with each column's field name); nothing for other indexes.
    void AddIndexConstraint(const TZDBIndexDef& index, const std::string& table,
                            const TZDBFieldDefs& fields, const TZDBIndexDefs& indexes,
                            const std::function<int32_t()>& nextObjectID);
    // Removes the first primary-key or unique constraint backed by the index.
    void RemoveIndexConstraint(int32_t indexObjectID);

    // Checks a record to be inserted (oldRecord null) or to replace oldRecord, constraints in
    // list order; the first violation raises when `raise`, else the check returns false.
    bool CheckRecord(int32_t session, const uint8_t* record, const uint8_t* oldRecord,
                     const TZDBFieldDefs& fields, TZDBBaseIndexManager& indexes,
                     int64_t recordCount, bool raise);

private:
    void Resolve(TZDBConstraintDef& constraint, const TZDBFieldDefs& fields,
                 const TZDBIndexDefs& indexes);
    void NameUnnamed(const std::string& table);
    // The constraint's failure, or "" when the record passes it.
    std::string Violation(const TZDBConstraintDef& constraint, int32_t session,
                          const uint8_t* record, const uint8_t* oldRecord,
                          const TZDBFieldDefs& fields, TZDBBaseIndexManager& indexes,
                          int64_t recordCount, int32_t& code);

    TZDBConstraintDefs constraints_;
};
