#include "engine/cursor/LocateExpression.h"

#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"

TZDBLocateExpression::TZDBLocateExpression(const TZDBFieldDefs& fields,
                                           std::vector<int32_t> fieldNos,
                                           std::vector<TZDBVariant> values, bool caseInsensitive,
                                           bool partialKey)
    : fields_(fields), fieldNos_(std::move(fieldNos)), values_(std::move(values)),
      caseInsensitive_(caseInsensitive), partialKey_(partialKey) {}

bool TZDBLocateExpression::Evaluate(const uint8_t* record) {
    for (size_t i = 0; i < fieldNos_.size(); ++i) {
        const TZDBVariant stored =
            ReadFieldValue(fields_.GetFieldDef(fieldNos_[i]), fieldNos_[i], record);
        if (stored.Compare(values_[i], false, partialKey_, caseInsensitive_) != zcrEqual)
            return false;
    }
    return true;
}
