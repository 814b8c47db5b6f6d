/*
 * Keeps one table's constraint list and checks records against it. SetConstraintDefs and
 * AddIndexConstraint build entries and give each one a new object id. Resolve turns their target
 * and column names into object ids, and NameUnnamed fills in names for NOT NULL and check
 * constraints. CheckRecord walks the list in order and asks Violation about each entry. Violation
 * finds key columns and checked fields by those resolved ids, asks the backing B-tree index about
 * duplicates, and returns a message and a code instead of throwing.
 */
#include "engine/tables/BaseConstraintManager.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BaseIndexManager.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"
#include "platform/os/OSRandom.h"
#include "platform/text/Format.h"

namespace {

// The field with an object id and its position, or null.
const TZDBFieldDef* FieldByID(const TZDBFieldDefs& fields, int32_t objectID, int32_t& fieldNo) {
    // IndexOfObjectID gives a negative position for an unknown id, which becomes a null result;
    // fieldNo is set either way.
    fieldNo = fields.IndexOfObjectID(objectID);
    return fieldNo < 0 ? nullptr : &fields.GetFieldDef(fieldNo);
}

bool IsKeyConstraint(uint8_t type) {
    return type == zctPrimaryKey || type == zctUnique;
}

// A copy of a constraint of the same kind appended to the list.
TZDBConstraintDef& AppendCopy(TZDBConstraintDefs& list, const TZDBConstraintDef& source) {
    TZDBConstraintDef* added = nullptr;
    // Only the four kinds that Resolve handles are copied; any other type throws before anything
    // is appended, so the list never gains an empty entry.
    switch (source.ConstraintType) {
    case zctPrimaryKey:
        added = &list.AddPrimary();
        break;
    case zctUnique:
        added = &list.AddUnique();
        break;
    case zctNotNull:
        added = &list.AddNotNull();
        break;
    case zctCheck:
        added = &list.AddCheck();
        break;
    default:
        throw EZDBException("Not implemented yet", 30058);
    }
    added->Assign(source);
    return *added;
}

} // namespace

void TZDBBaseConstraintManager::SetConstraintDefs(const TZDBConstraintDefs& source,
                                                  const std::string& table,
                                                  const TZDBFieldDefs& fields,
                                                  const TZDBIndexDefs& indexes,
                                                  const std::function<int32_t()>& nextObjectID) {
    // Copied item by item: several constraints may still be unnamed at this point.
    TZDBConstraintDefs taken;
    // Everything is built and resolved in a local list first, so a definition that fails to copy
    // or resolve leaves constraints_ as it was.
    for (int32_t i = 0; i < source.Count(); ++i) {
        TZDBConstraintDef& constraint = AppendCopy(taken, source.GetConstraint(i));
        constraint.ObjectID = nextObjectID();
        constraint.TableName = table;
    }
    for (int32_t i = 0; i < taken.Count(); ++i)
        Resolve(taken.GetConstraint(i), fields, indexes);
    constraints_ = std::move(taken);
    // Naming runs after the move because NameUnnamed looks for name clashes in constraints_
    // itself.
    NameUnnamed(table);
}

void TZDBBaseConstraintManager::Resolve(TZDBConstraintDef& constraint, const TZDBFieldDefs& fields,
                                        const TZDBIndexDefs& indexes) {
    // Error codes depend on the kind: 30325 and 30331 for a primary key, 30326 and 30332 for a
    // unique constraint.
    const bool primary = constraint.ConstraintType == zctPrimaryKey;
    if (IsKeyConstraint(constraint.ConstraintType)) {
        const TZDBIndexDef* index = indexes.FindIndex(constraint.TargetName);
        if (index == nullptr)
            throw EZDBException(primary ? 30325 : 30326, "Index '%s' not found",
                                {constraint.TargetName});
        constraint.TargetID = index->ObjectID;
        // Each listed column gets its field's object id; a name that matches no field throws
        // part-way, with earlier columns already filled.
        for (TZDBConstraintColumn& column :
             static_cast<TZDBConstraintDefUnique&>(constraint).ColumnList) {
            const TZDBFieldDef* field = fields.FindField(column.FieldName);
            if (field == nullptr)
                throw EZDBException(primary ? 30331 : 30332, "Field '%s' not found",
                                    {column.FieldName});
            column.FieldID = field->ObjectID;
        }
        return;
    }
    // NOT NULL and check constraints name one field in TargetName rather than a column list.
    if (constraint.ConstraintType == zctNotNull || constraint.ConstraintType == zctCheck) {
        const TZDBFieldDef* field = fields.FindField(constraint.TargetName);
        if (field == nullptr)
            throw EZDBException(30027, "Field '%s' not found", {constraint.TargetName});
        constraint.TargetID = field->ObjectID;
        return;
    }
    throw EZDBException("Not implemented yet", 30037);
}

void TZDBBaseConstraintManager::NameUnnamed(const std::string& table) {
    for (int32_t i = 0; i < constraints_.Count(); ++i) {
        TZDBConstraintDef& constraint = constraints_.GetConstraint(i);
        // Named constraints keep their names; only NOT NULL and check constraints may be unnamed
        // here, and any other unnamed kind throws 30038.
        if (!constraint.Name.empty()) continue;
        if (constraint.ConstraintType != zctNotNull && constraint.ConstraintType != zctCheck)
            throw EZDBException("Not implemented yet", 30038);
        // For example, a NOT NULL constraint on field Qty of table Orders gets
        // "$C_NotNull$Orders$Qty". If that name is already in the list, a number from
        // OSRandom(65535) is appended, and this repeats until the name is free.
        const std::string base =
            std::string(constraint.ConstraintType == zctNotNull ? "$C_NotNull$" : "$C_Check$") +
            table + "$" + constraint.TargetName;
        std::string name = base;
        while (constraints_.IndexOfName(name) >= 0)
            name = base + std::to_string(OSRandom(65535));
        constraint.Name = name;
    }
}

void TZDBBaseConstraintManager::AddIndexConstraint(const TZDBIndexDef& index,
                                                   const std::string& table,
                                                   const TZDBFieldDefs& fields,
                                                   const TZDBIndexDefs& indexes,
                                                   const std::function<int32_t()>& nextObjectID) {
    // Indexes that are neither primary nor unique add nothing; an index flagged both ways takes
    // the primary path.
    if (!index.Primary && !index.Unique) return;
    TZDBConstraintDefUnique& constraint =
        index.Primary ? static_cast<TZDBConstraintDefUnique&>(constraints_.AddPrimary())
                      : constraints_.AddUnique();
    std::string name = index.Primary ? "C_PK" : "C_Unique";
    // Example: a primary index on ID and Code gives the name "C_PK$ID$Code". Each column's field
    // id starts at -1 and is filled by Resolve.
    for (int32_t c = 0; c < index.ColumnCount(); ++c) {
        const std::string& fieldName = index.GetColumn(c).FieldName;
        name += "$" + fieldName;
        constraint.ColumnList.push_back({fieldName, -1});
    }
    constraint.Name = name;
    constraint.TableName = table;
    constraint.TargetName = index.Name;
    constraint.TargetID = index.ObjectID;
    // If the id source or Resolve throws, the last list entry is deleted to undo the append, and
    // the error is rethrown.
    try {
        constraint.ObjectID = nextObjectID();
        Resolve(constraint, fields, indexes);
    } catch (...) {
        constraints_.Delete(constraints_.Count() - 1);
        throw;
    }
}

void TZDBBaseConstraintManager::RemoveIndexConstraint(int32_t indexObjectID) {
    for (int32_t i = 0; i < constraints_.Count(); ++i) {
        const TZDBConstraintDef& constraint = constraints_.GetConstraint(i);
        // The loop returns after the first match, so only one constraint is removed; other kinds
        // are skipped even when their TargetID equals the index id.
        if (IsKeyConstraint(constraint.ConstraintType) && constraint.TargetID == indexObjectID) {
            constraints_.Delete(i);
            return;
        }
    }
}

bool TZDBBaseConstraintManager::CheckRecord(int32_t session, const uint8_t* record,
                                            const uint8_t* oldRecord, const TZDBFieldDefs& fields,
                                            TZDBBaseIndexManager& indexes, int64_t recordCount,
                                            bool raise) {
    // Stops at the first failing constraint; with raise false the caller learns only that some
    // constraint failed, not which one.
    for (int32_t i = 0; i < constraints_.Count(); ++i) {
        int32_t code = 0;
        const std::string failure = Violation(constraints_.GetConstraint(i), session, record,
                                              oldRecord, fields, indexes, recordCount, code);
        if (failure.empty()) continue;
        if (raise) throw EZDBException(failure, code);
        return false;
    }
    return true;
}

std::string TZDBBaseConstraintManager::Violation(const TZDBConstraintDef& constraint,
                                                 int32_t session, const uint8_t* record,
                                                 const uint8_t* oldRecord,
                                                 const TZDBFieldDefs& fields,
                                                 TZDBBaseIndexManager& indexes, int64_t recordCount,
                                                 int32_t& code) {
    const std::string& name = constraint.Name;
    int32_t fieldNo = -1;
    switch (constraint.ConstraintType) {
    case zctPrimaryKey:
    case zctUnique: {
        const auto& key = static_cast<const TZDBConstraintDefUnique&>(constraint);
        // The null test fails only when every key column is null; a composite key with one
        // non-null column goes on to the duplicate check. Names are joined as "A,B" for the
        // message.
        if (constraint.ConstraintType == zctPrimaryKey) {
            bool allNull = true;
            std::string names;
            for (const TZDBConstraintColumn& column : key.ColumnList) {
                const TZDBFieldDef* field = FieldByID(fields, column.FieldID, fieldNo);
                if (field == nullptr)
                    throw EZDBException(30329, "Field #%d not found", {column.FieldID});
                allNull = allNull && IsFieldNull(record, fieldNo);
                names += (names.empty() ? "" : ",") + field->Name;
            }
            if (allNull) {
                code = 30330;
                return Format("Constraint '%s' violated. Value in field '%s' cannot be null",
                              {name, names});
            }
        }
        // With no records there is nothing to clash with, so the index is not even opened.
        if (recordCount < 1) return "";
        TZDBBTreeRecordIndex& index = indexes.GetIndex(constraint.TargetID);
        // An insert asks CanInsert about the new record; an update passes both the old and the new
        // record to CanUpdate.
        const bool allowed = oldRecord == nullptr ? index.CanInsert(session, record)
                                                  : index.CanUpdate(session, oldRecord, record);
        if (allowed) return "";
        if (constraint.ConstraintType == zctPrimaryKey) {
            code = 30319;
            return Format("Primary Key constraint '%s' violated. Duplicate found.", {name});
        }
        code = 30320;
        return Format("Constraint unique '%s' violated. Duplicate found.", {name});
    }
    case zctNotNull: {
        const TZDBFieldDef* field = FieldByID(fields, constraint.TargetID, fieldNo);
        if (field == nullptr)
            throw EZDBException(30024, "Field #%d not found", {constraint.TargetID});
        if (!IsFieldNull(record, fieldNo)) return "";
        code = 30026;
        return Format("Constraint '%s' violated. Value in field '%s' cannot be null",
                      {name, field->Name});
    }
    case zctCheck: {
        const TZDBFieldDef* field = FieldByID(fields, constraint.TargetID, fieldNo);
        if (field == nullptr)
            throw EZDBException(30028, "Field #%d not found", {constraint.TargetID});
        // A NULL value passes a check constraint; only present values are compared with the
        // bounds.
        if (IsFieldNull(record, fieldNo)) return "";
        const auto& check = static_cast<const TZDBConstraintDefCheck&>(constraint);
        const TZDBVariant value = ReadFieldValue(*field, fieldNo, record);
        if (value.IsNull()) return "";
        // Compare is called on the bound, so a positive sign means the bound is above the value.
        // With MinValue 10 and value 5 the sign is positive and 30029 is returned; with MaxValue
        // 100 and value 120 it is negative and 30030 is returned. A null bound is not enforced.
        if (!check.MinValue.IsNull() && CompareResultSign(check.MinValue.Compare(value)) > 0) {
            code = 30029;
            return Format("Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                          {name, field->Name, check.MinValue.AsString()});
        }
        if (!check.MaxValue.IsNull() && CompareResultSign(check.MaxValue.Compare(value)) < 0) {
            code = 30030;
            return Format(
                "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                {name, field->Name, check.MaxValue.AsString()});
        }
        return "";
    }
    default:
        throw EZDBException("Not implemented yet", 30036);
    }
}
