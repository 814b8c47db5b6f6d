/*
 * Implements the Locate condition in two ways: Evaluate reads each key field from a record and
 * compares it with its value, and DeriveIndexConditions turns the key into equal-key conditions on
 * the indexes that can serve it. For each index, KeyColumns walks the columns in order,
 * KeyPosition maps a column name to a position in the key, and WriteKeyValue writes that value
 * into a key record shared across the walk and checks that it reads back equal. The walk stops at
 * the first column the key cannot answer or can answer only more strictly than the search asks.
 */
#include "engine/cursor/LocateExpression.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "engine/tables/ScanSearchCondition.h"

#include <algorithm>

TZDBLocateExpression::TZDBLocateExpression(const TZDBFieldDefs& fields,
                                           std::vector<int32_t> fieldNos,
                                           std::vector<TZDBVariant> values, bool caseInsensitive,
                                           bool partialKey)
    : fields_(fields), fieldNos_(std::move(fieldNos)), values_(std::move(values)),
      caseInsensitive_(caseInsensitive), partialKey_(partialKey) {}

// The first field that differs ends the test; with no key fields every record matches.
bool TZDBLocateExpression::Evaluate(const uint8_t* record) {
    for (size_t i = 0; i < fieldNos_.size(); ++i) {
        const TZDBVariant stored =
            ReadFieldValue(fields_.GetFieldDef(fieldNos_[i]), fieldNos_[i], record);
        if (stored.Compare(values_[i], false, partialKey_, caseInsensitive_) != zcrEqual)
            return false;
    }
    return true;
}

int32_t TZDBLocateExpression::KeyPosition(const std::string& fieldName) const {
    // Index columns usually spell the name as the field does: found without the locale's case
    // folding (names are unique regardless of case, so this is the field it would find).
    for (size_t i = 0; i < fieldNos_.size(); ++i)
        if (fields_.GetFieldDef(fieldNos_[i]).Name == fieldName) return static_cast<int32_t>(i);
    // Second pass: IndexOfName resolves the name by the field list's own rules, then that field
    // number is looked up in the key.
    const int32_t fieldNo = fields_.IndexOfName(fieldName);
    for (size_t i = 0; i < fieldNos_.size(); ++i)
        if (fieldNos_[i] == fieldNo) return static_cast<int32_t>(i);
    return -1;
}

bool TZDBLocateExpression::WriteKeyValue(int32_t position, uint8_t* keyRecord) const {
    const TZDBVariant& value = values_[position];
    if (value.IsNull()) return false;
    const int32_t fieldNo = fieldNos_[position];
    const TZDBFieldDef& field = fields_.GetFieldDef(fieldNo);
    try {
        WriteFieldValue(field, fieldNo, value, keyRecord);
    } catch (const EZDBException&) {
        return false; // a value the field cannot hold: only the expression can judge it
    }
    // The value is read back out of the key record and compared with the same options Evaluate
    // uses, so a value the write altered is caught here.
    return ReadFieldValue(field, fieldNo, keyRecord)
               .Compare(value, false, partialKey_, caseInsensitive_) == zcrEqual;
}

int32_t TZDBLocateExpression::KeyColumns(const TZDBIndexDef& index, uint8_t* keyRecord,
                                         bool& partial) const {
    partial = false;
    int32_t columns = 0;
    // columns counts the columns written. For an index on (A, B, C) and a key of A and C, A is
    // written and B stops the walk, giving 1.
    for (; columns < index.ColumnCount(); ++columns) {
        const TZDBIndexColumn& column = index.GetColumn(columns);
        const int32_t position = KeyPosition(column.FieldName);
        if (position < 0) break;
        const TZDBFieldDef& field = fields_.GetFieldDef(fieldNos_[position]);
        const bool text = IsAdvancedStringType(field.AdvancedFieldType);
        // A case-sensitive column would miss the records that differ only in letter case.
        if (text && caseInsensitive_ && !column.CaseInsensitive) break;
        if (!WriteKeyValue(position, keyRecord)) break;
        // A prefix can only be the last column a key compares.
        if (text && partialKey_) {
            partial = true;
            return columns + 1;
        }
    }
    return columns;
}

bool TZDBLocateExpression::DeriveIndexConditions(const TZDBIndexDefs& indexes, int32_t session,
                                                 std::vector<TZDBScanSearchCondition>& conditions) {
    // One key record, the size of a memory record, is reused for every index.
    std::vector<uint8_t> keyRecord(static_cast<size_t>(fields_.MemoryRecordSize()));
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        const TZDBIndexDef& index = indexes.GetIndexDef(i);
        // A temporary index of another session is skipped.
        if (index.Temporary && index.SessionID != session) continue;
        // Zeroed for each index so that no value written for the previous index is left in it.
        std::fill(keyRecord.begin(), keyRecord.end(), 0);
        bool partial = false;
        const int32_t columns = KeyColumns(index, keyRecord.data(), partial);
        // An index whose first column the key cannot answer gives no condition.
        if (columns == 0) continue;
        TZDBScanSearchCondition condition(index.ObjectID, soEqual, keyRecord.data(),
                                          static_cast<int32_t>(keyRecord.size()), columns, partial);
        // The condition points back at this expression, so the scan still tests each record it
        // reads.
        condition.Expression = this;
        conditions.push_back(std::move(condition));
    }
    // Returns false whether or not any condition was added.
    return false;
}
