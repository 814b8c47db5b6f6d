#pragma once
// TZDBIndexDefs: the indexes of a table. Temporary indexes (made for one session) are kept in
// the list but never written.
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/MetaObjectDefs.h"

class TZDBIndexDefs : public TZDBMetaObjectDefs {
public:
    TZDBMetaObjectDef& InternalAddCreated() override;
    // Slots 10 and 11.
    virtual TZDBIndexDef& GetIndexDef(int32_t index) const;
    virtual void SetIndexDef(int32_t index, std::unique_ptr<TZDBIndexDef> item);

    TZDBIndexDef& AddIndexDef();
    TZDBIndexDef* FindIndex(const std::string& name) const;
    bool IndexExists(const std::string& name) const { return FindIndex(name) != nullptr; }
    // The ObjectID of the first index whose leading columns are the given fields with the given
    // directions ("ASC", "DESC") and cases ("CASE", "NO_CASE"; for text fields), usable by the
    // session; -1 when none. Null lists raise "Nil pointer occured" (10389, 10390, 10391);
    // unequal lengths "Error - different lists length. L1 = %d, L2 = %d" (10276, 10277).
    int32_t FindIndexForFields(const std::vector<std::string>* fieldNames,
                               const std::vector<std::string>* directions,
                               const std::vector<std::string>* cases,
                               const TZDBFieldDefs& fieldDefs, int32_t sessionID) const;

protected:
    const char* ClassName() const override { return "TZDBIndexDefs"; }
    bool IsStored(const TZDBMetaObjectDef& item) const override;
};
