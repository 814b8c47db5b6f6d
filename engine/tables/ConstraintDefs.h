#pragma once
// TZDBConstraintDefs: the constraints of a table. Stream form: int32 count, then per item a
// byte ConstraintType and the item; an unknown type raises "Unknown Constraint Type: '%d'"
// (30316).
#include "engine/tables/ConstraintDef.h"
#include "engine/tables/MetaObjectDefs.h"

class TZDBConstraintDefs : public TZDBMetaObjectDefs {
public:
    TZDBConstraintDefNotNull& AddNotNull();
    TZDBConstraintDefCheck& AddCheck();
    TZDBConstraintDefPrimary& AddPrimary();
    TZDBConstraintDefUnique& AddUnique();
    TZDBConstraintDef& GetConstraint(int32_t index) const;

    void Assign(const TZDBMetaObjectDefs& source) override;

protected:
    const char* ClassName() const override { return "TZDBConstraintDefs"; }
    void LoadItem(TStream& stream) override;
    void SaveItem(TStream& stream, const TZDBMetaObjectDef& item) const override;
    TZDBMetaObjectDef& AddCreatedFor(const TZDBMetaObjectDef& sourceItem) override;

private:
    // Creates and appends a constraint of the type, or returns nullptr for an unknown type.
    TZDBConstraintDef* AddOfType(uint8_t type);
};
