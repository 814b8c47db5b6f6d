#pragma once
// TZDBLocateExpression: the condition of a Locate: each key field equals its value (NULL matches
// NULL), texts optionally without regard to letter case or only over the value's length (a
// partial key). A scan tests it on each candidate record.
#include "engine/tables/ScanExpression.h"
#include "engine/values/ZDBVariant.h"

#include <cstdint>
#include <vector>

class TZDBFieldDefs;

class TZDBLocateExpression : public IZDBScanExpression {
public:
    // Table field numbers and one value each.
    TZDBLocateExpression(const TZDBFieldDefs& fields, std::vector<int32_t> fieldNos,
                         std::vector<TZDBVariant> values, bool caseInsensitive, bool partialKey);

    bool Evaluate(const uint8_t* record) override;

private:
    const TZDBFieldDefs& fields_;
    std::vector<int32_t> fieldNos_;
    std::vector<TZDBVariant> values_;
    bool caseInsensitive_;
    bool partialKey_;
};
