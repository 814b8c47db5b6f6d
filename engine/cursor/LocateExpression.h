#pragma once
// TZDBLocateExpression: the condition of a Locate: each key field equals its value (NULL matches
// NULL), texts optionally without regard to letter case or only over the value's length (a
// partial key). A scan tests it on each candidate record, and reads only the candidates of an
// index whose leading columns are key fields when there is one (an equal key of the primary
// index reads one record instead of the table).
#include "engine/tables/ScanExpression.h"
#include "engine/values/ZDBVariant.h"

#include <cstdint>
#include <vector>

class TZDBFieldDefs;
class TZDBIndexDef;

class TZDBLocateExpression : public IZDBScanExpression {
public:
    // Table field numbers and one value each.
    TZDBLocateExpression(const TZDBFieldDefs& fields, std::vector<int32_t> fieldNos,
                         std::vector<TZDBVariant> values, bool caseInsensitive, bool partialKey);

    bool Evaluate(const uint8_t* record) override;
    // An equal condition for every index that leads with key fields, over as many of its
    // leading columns as the key answers. The conditions may let through more records than the
    // expression (a case-insensitive column, a text cut to the key's length), never fewer: the
    // expression is still tested on each record they give.
    bool DeriveIndexConditions(const TZDBIndexDefs& indexes, int32_t session,
                               std::vector<TZDBScanSearchCondition>& conditions) override;

private:
    // Position in the key of the field, -1 when the key has none.
    int32_t KeyPosition(const std::string& fieldName) const;
    // Writes the key's value of the field into the key record; false when the stored form
    // would not compare equal to the value (a conversion that changes it, a NULL), so that
    // an index cannot be trusted to hold all the matches.
    bool WriteKeyValue(int32_t position, uint8_t* keyRecord) const;
    // The leading columns of the index the key gives values for, written into the key record;
    // `partial` tells whether the last one compares as a prefix.
    int32_t KeyColumns(const TZDBIndexDef& index, uint8_t* keyRecord, bool& partial) const;

    const TZDBFieldDefs& fields_;
    std::vector<int32_t> fieldNos_;
    std::vector<TZDBVariant> values_;
    bool caseInsensitive_;
    bool partialKey_;
};
