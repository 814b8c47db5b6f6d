#pragma once
// Constraint definitions: NOT NULL, check (minimum and maximum), unique and primary key.
//
// All carry three (name, id) pairs: an unused first pair (kept empty and 0, stored all the
// same), the owning table, and the target (the constrained field for NOT NULL and check, the
// backing index for unique and primary key).
// NOT NULL / check stream form: header; int32 first id, table id, TargetID; the three names,
// each as a byte (n + 1) and the short string with its own length byte; a check then adds
// MinValue and MaxValue in the value stream form.
// Unique / primary stream form: header; the three ids; the three names each as int32 (n + 1)
// and the short string; int32 column count; per column int32 field id, int32 (n + 1) and the
// short string.
#include "engine/tables/MetaObjectDef.h"
#include "engine/values/ZDBVariant.h"

#include <string>
#include <vector>

enum TZDBConstraintType : uint8_t {
    zctPrimaryKey = 0,
    zctUnique = 2,
    zctNotNull = 3,
    zctCheck = 4,
};

class TZDBConstraintDef : public TZDBMetaObjectDef {
public:
    uint8_t ConstraintType = 0;
    std::string FirstName; // unused by the engine
    int32_t FirstID = 0;
    std::string TableName;
    int32_t TableID = 0;
    std::string TargetName;
    int32_t TargetID = 0;

    void Assign(const TZDBMetaObjectDef& source) override;

protected:
    explicit TZDBConstraintDef(uint8_t type) : ConstraintType(type) {}
    void SaveIdsAndNames(TStream& stream, bool wideLengths) const;
    void LoadIdsAndNames(TStream& stream, bool wideLengths);
};

class TZDBConstraintDefNotNull : public TZDBConstraintDef {
public:
    TZDBConstraintDefNotNull() : TZDBConstraintDef(zctNotNull) { ObjectID = 0; }
    void Assign(const TZDBMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

protected:
    explicit TZDBConstraintDefNotNull(uint8_t type) : TZDBConstraintDef(type) { ObjectID = 0; }
};

class TZDBConstraintDefCheck : public TZDBConstraintDefNotNull {
public:
    TZDBConstraintDefCheck() : TZDBConstraintDefNotNull(zctCheck) {}
    TZDBVariant MinValue; // NULL when there is no bound
    TZDBVariant MaxValue;
    void Assign(const TZDBMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
};

struct TZDBConstraintColumn {
    std::string FieldName;
    int32_t FieldID = -1;
};

class TZDBConstraintDefUnique : public TZDBConstraintDef {
public:
    TZDBConstraintDefUnique() : TZDBConstraintDefUnique(zctUnique) {}
    std::vector<TZDBConstraintColumn> ColumnList;
    void Assign(const TZDBMetaObjectDef& source) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;

protected:
    explicit TZDBConstraintDefUnique(uint8_t type) : TZDBConstraintDef(type) { ObjectID = -1; }
};

class TZDBConstraintDefPrimary : public TZDBConstraintDefUnique {
public:
    TZDBConstraintDefPrimary() : TZDBConstraintDefUnique(zctPrimaryKey) {}
};
