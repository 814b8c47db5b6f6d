// Materialization: the result table made from the shown columns and filled from the operator's
// own rows, copied at the record-buffer level.
#include "sql/operators/AO.h"

#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "sql/operators/AORandomNames.h"
#include "sql/operators/ResultBlob.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace {

// A result column does not count: AUTOINC kinds become the integer kind of their width.
uint8_t ResultType(uint8_t type) {
    // Plain AUTOINC becomes aftInteger; each other AUTOINC kind maps by its distance from
    // aftAutoIncShortint, so aftAutoIncShortint + 2 becomes aftShortint + 2, which needs both kind
    // lists in the same order.
    if (type == aftAutoInc) return aftInteger;
    if (IsAdvancedAutoincType(type))
        return static_cast<uint8_t>(type - aftAutoIncShortint + aftShortint);
    return type;
}

// A text column whose expression gives no width.
constexpr int32_t kUnsizedTextWidth = 4096;

} // namespace

// How one side's rows become result records: one step per result field, or, when the result
// has the source table's very layout, one copy of the whole field area.
class TZDBAOMaterializer {
public:
    // Builds one step for each shown column j, writing result field j. The source depends on the
    // side, so each side gets its own materializer.
    TZDBAOMaterializer(TZDBAO& ao, const std::vector<int32_t>& shown, int side)
        : target_(ao.OwnCursor()) {
        const TZDBFieldDefs& fields = target_.TableFieldDefs();
        for (size_t j = 0; j < shown.size(); ++j) {
            const TZDBExprColumnSource source = ao.ColumnSource(shown[j], side);
            const TZDBFieldDef& into = fields.GetFieldDef(static_cast<int32_t>(j));
            TStep step;
            step.Target = static_cast<int32_t>(j);
            step.To = into.MemoryOffset;
            step.Row = source.Row;
            step.FieldNo = source.FieldNo;
            // A column that neither reads a row nor is computed has no value to copy, so it is
            // refused with 10313.
            if (!source.Row && !source.Computed) {
                const TZDBFieldLink& link = ao.FieldLink(shown[j]);
                throw EZDBException(10313, "Invalid field link: table name = %s, FieldNo = %d",
                                    {link.TableName, shown[j]});
            }
            // The BLOB test comes before the byte test, so a BLOB never takes the raw copy even
            // when its type and size match; its value is copied later by FillBlobs.
            if (source.Row && IsBaseBlobType(source.Field->BaseFieldType) &&
                IsBaseBlobType(into.BaseFieldType)) {
                step.Kind = skBlob;
            } else if (source.Row && source.Field->BaseFieldType == into.BaseFieldType &&
                       source.Field->MemoryDataSize == into.MemoryDataSize) {
                step.Kind = skBytes;
                step.From = source.Field->MemoryOffset;
                step.Size = into.MemoryDataSize;
            } else {
                // Computed columns (Row is null) and every field that needs conversion are read
                // through a reader and written with SetFieldValue.
                step.Kind = skValue;
                step.Reader = TZDBAO::ColumnReader(source);
            }
            steps_.push_back(std::move(step));
        }
        // Decided only after all steps exist, because WholeRecordLayout inspects them.
        wholeRecord_ = WholeRecordLayout(shown.size());
    }

    // The current row into the target's buffer (NULLs everywhere else). Non-BLOB values first.
    void FillValues(uint8_t* buffer) {
        // Fast path: one memcpy of the source record, null flags included. Each BLOB field is then
        // zeroed and marked NULL, so it stays empty until FillBlobs gives it a value.
        if (wholeRecord_) {
            std::memcpy(buffer, steps_.front().Row->Record,
                        static_cast<size_t>(target_.DataSize()));
            for (const TStep& step : steps_)
                if (step.Kind == skBlob) {
                    std::memset(buffer + step.To, 0, static_cast<size_t>(kBlobMemorySize));
                    SetFieldNull(buffer, step.Target, true);
                }
            return;
        }
        // Starts from an initialised record, so BLOB fields stay NULL until FillBlobs.
        target_.InitRecord(buffer, false);
        for (TStep& step : steps_) {
            if (step.Kind == skBytes) {
                // The source's null flag is carried over. Bytes are copied only for a value, so a
                // NULL field keeps its initialised bytes.
                const bool null = IsFieldNull(step.Row->Record, step.FieldNo);
                SetFieldNull(buffer, step.Target, null);
                if (!null)
                    std::memcpy(buffer + step.To, step.Row->Record + step.From,
                                static_cast<size_t>(step.Size));
            } else if (step.Kind == skValue) {
                target_.SetFieldValue(step.Target, step.Reader->GetValue(), 10316);
            }
        }
    }

    // BLOB values last, so that a row dropped as a repeat never got one.
    void FillBlobs(bool intoTarget) {
        // NULL source BLOBs are skipped, leaving the target field NULL. The source cursor is
        // pointed at the row's record so that its BLOB is the one read.
        for (const TStep& step : steps_) {
            if (step.Kind != skBlob || IsFieldNull(step.Row->Record, step.FieldNo)) continue;
            TZDBCursor& source = *step.Row->Cursor;
            source.SetBuffer(const_cast<uint8_t*>(step.Row->Record));
            // An INTO table takes the value through the cursor's own copy; a temporary result goes
            // through CopyBlobIntoResult.
            if (intoTarget)
                source.CopyFieldValue(step.FieldNo, target_, step.Target);
            else
                CopyBlobIntoResult(source, step.FieldNo, target_, step.Target);
        }
    }

    // The values that make two rows repeats: every non-BLOB field, NULL or its bytes.
    void DistinctKey(const uint8_t* buffer, std::string& key) const {
        // Text tails are cleared first, so bytes past a text's end cannot make equal rows differ.
        // Each non-BLOB field adds a flag byte and, when not NULL, its fixed-width bytes. For a
        // NULL field and the integer 5 the key is "\0", then "\1" and the 4 bytes of 5. Rows that
        // differ only in BLOBs count as repeats.
        key.clear();
        target_.ClearTextTails(const_cast<uint8_t*>(buffer));
        const TZDBFieldDefs& fields = target_.TableFieldDefs();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const TZDBFieldDef& field = fields.GetFieldDef(i);
            if (IsBaseBlobType(field.BaseFieldType)) continue;
            const bool null = IsFieldNull(buffer, i);
            key.push_back(null ? '\0' : '\1');
            if (!null)
                key.append(reinterpret_cast<const char*>(buffer + field.MemoryOffset),
                           static_cast<size_t>(field.MemoryDataSize));
        }
    }

private:
    // From and Size are used only by skBytes, Reader only by skValue, and Row is null for a
    // computed column.
    enum TKind : uint8_t { skBytes, skBlob, skValue };
    struct TStep {
        TKind Kind = skValue;
        const TZDBExprRow* Row = nullptr;
        int32_t FieldNo = -1;
        int32_t From = 0;
        int32_t Size = 0;
        int32_t Target = 0;
        int32_t To = 0;
        std::unique_ptr<TZDBExprNode> Reader;
    };

    // Every field comes from the same field of one source row whose layout the target has.
    bool WholeRecordLayout(size_t count) const {
        // True only when every step reads the same row and writes field N from source field N at
        // the same memory offset, the data sizes and field counts agree, and no step converts.
        // SELECT * over one table qualifies; listing its columns in another order does not.
        if (steps_.empty()) return false;
        const TZDBExprRow* row = steps_.front().Row;
        if (!row || !row->Cursor || row->Cursor->DataSize() != target_.DataSize()) return false;
        const TZDBFieldDefs& from = row->Cursor->TableFieldDefs();
        if (static_cast<size_t>(from.Count()) != count) return false;
        for (const TStep& step : steps_) {
            if (step.Kind == skValue || step.Row != row || step.FieldNo != step.Target)
                return false;
            if (from.GetFieldDef(step.FieldNo).MemoryOffset != step.To) return false;
        }
        return true;
    }

    TZDBCursor& target_;
    std::vector<TStep> steps_;
    bool wholeRecord_ = false;
};

// An INTO table goes to the given database, or to the context's database when none is given;
// otherwise a session temporary table is named TEMPORARY_TABLE_ and a number.
void TZDBAO::CreateResultTable(const std::vector<int32_t>& shown) {
    auto table = std::make_unique<TZDBTable>();
    table->SetSessionName(context_.SessionName);
    const bool into = !intoTable_.empty();
    if (into) {
        table->SetDatabaseName(intoDatabase_.empty() ? context_.DatabaseName : intoDatabase_);
        if (intoInMemory_) table->SetInMemory(true);
        table->SetTableName(intoTable_);
    } else {
        table->SetTemporary(true);
        table->SetNoTemporaryFiles(context_.NoTemporaryFiles);
        // A name is drawn again while a temporary table of that name exists in this session.
        table->SetTableName(RandomName("TEMPORARY_TABLE_", [&](const std::string& name) {
            TZDBTable probe;
            probe.SetSessionName(context_.SessionName);
            probe.SetTemporary(true);
            probe.SetTableName(name);
            return probe.Exists();
        }));
    }
    for (int32_t column : shown) {
        const TZDBFieldLink& link = links_[static_cast<size_t>(column)];
        TZDBAdvFieldDef& field = table->AdvFieldDefs().Add(link.OutputName());
        field.EngineType = ResultType(link.DataType);
        field.Size = link.Size;
        field.BlobCompressionAlgorithm = link.BlobCompressionAlgorithm;
        field.BlobCompressionLevel = link.BlobCompressionMode;
        field.BlobBlockSize = link.BlobBlockSize;
        // A text column with no width, for example from an expression, gets kUnsizedTextWidth
        // (4096).
        if (IsAdvancedStringType(field.EngineType) && field.Size <= 0)
            field.Size = kUnsizedTextWidth;
    }
    // From here on the table goes with the operator, whatever fails next.
    resultTable_ = std::move(table);
    // Ownership is set only for the temporary table. The INTO table is created explicitly before
    // it is opened.
    ownsResultTable_ = !into;
    if (into) resultTable_->CreateTable();
    resultTable_->Open();
}

// Refuses hidden shown columns (10312), creates and attaches the result table, copies the passing
// rows into it in one batch, then rewires every link to the stored fields and releases the inputs.
void TZDBAO::Materialize() {
    const std::vector<int32_t> shown = VisibleColumns();
    for (int32_t column : shown) {
        const TZDBFieldLink& link = links_[static_cast<size_t>(column)];
        if (link.Hidden)
            throw EZDBException(10312,
                                "Cannot access hidden field: table name = %s, field name = %s, "
                                "display name = %s, FieldNo = %d",
                                {link.TableName, link.FieldName, link.DisplayName, column});
    }
    MakeUniqueColumnNames();
    CreateResultTable(shown);
    AttachOwnCursor();

    const bool into = !intoTable_.empty();
    TZDBCursor& target = OwnCursor();
    std::vector<TZDBAOMaterializer> plans;
    for (int side = 0; side < SideCount(); ++side)
        plans.emplace_back(*this, shown, side);
    // One zeroed buffer of the target's size, reused for every row.
    std::vector<uint8_t> record(static_cast<size_t>(target.BufferSize()), 0);
    std::unordered_set<std::string> seen;
    std::string key;
    // Rows counted for the first row and the limit: every row for TOP, which chooses its rows
    // before a condition above it filters them; else the rows that pass the condition.
    const bool limitFirst = LimitBeforeCondition() && rowLimit_ >= 0;
    // A first row below 1 counts as 1.
    const int64_t firstRow = std::max<int64_t>(firstRow_, 1);
    int64_t number = 0;
    int64_t inserted = 0;
    target.BeginBatch();
    try {
        // A limit of 0 reads no rows; a negative limit means no limit.
        for (DoFirst(); !DoEof() && rowLimit_ != 0; DoNext()) {
            if (limitFirst && ++number >= firstRow + rowLimit_) break;
            if (limitFirst && number < firstRow) continue;
            if (condition_ && !condition_->GetBooleanValue()) continue;
            // This count is taken before the DISTINCT test, so a repeat still uses up a first-row
            // position.
            if (!limitFirst && ++number < firstRow) continue;
            TZDBAOMaterializer& plan =
                plans[static_cast<size_t>(plans.size() > 1 ? CurrentSide() : 0)];
            target.SetBuffer(record.data());
            plan.FillValues(record.data());
            if (distinct_) {
                plan.DistinctKey(record.data(), key);
                // A repeat is skipped before any BLOB is copied or any row inserted.
                if (!seen.insert(key).second) continue;
            }
            plan.FillBlobs(into);
            target.Insert();
            target.Post(true);
            // The cursor's own text is preferred and the code's standard text is the fallback; the
            // pending insert is cancelled before the exception, which the catch turns into a batch
            // rollback.
            if (target.ResultCode() != 0) {
                const std::string text = target.ResultText().empty()
                                             ? ZDBCursorResultText(target.ResultCode())
                                             : target.ResultText();
                target.Cancel(true);
                throw EZDBException(10315, "Cannot insert a row into the result table %s: %s",
                                    {resultTable_->TableName(), text});
            }
            // Only inserted rows count here, so with DISTINCT the limit counts distinct rows.
            if (!limitFirst && rowLimit_ > 0 && ++inserted >= rowLimit_) break;
        }
        target.CommitBatch();
    } catch (...) {
        target.RollbackBatch();
        throw;
    }

    // The limit is already applied to the stored rows, so it is cleared to stop it from being
    // applied again.
    rowLimit_ = -1;
    int32_t fieldNo = 0;
    std::vector<bool> isShown(links_.size(), false);
    for (int32_t column : shown)
        isShown[static_cast<size_t>(column)] = true;
    // Maps each shown column to its position in the result table. For shown = {2, 0}, link 2 reads
    // field 0, link 0 reads field 1, and link 1 gets -1 and becomes hidden.
    std::vector<int32_t> resultField(links_.size(), -1);
    for (int32_t column : shown)
        resultField[static_cast<size_t>(column)] = fieldNo++;
    for (size_t i = 0; i < links_.size(); ++i) {
        TZDBFieldLink& link = links_[i];
        link.SourceAO = nullptr;
        link.SourceFieldNo = resultField[i];
        link.Hidden = !isShown[i];
    }
    // The condition has already filtered the stored rows, so it is dropped together with the
    // readers and the child operators.
    readers_.clear();
    condition_.reset();
    FreeChildren();
    materialized_ = true;
    for (TZDBFieldLink& link : links_)
        link.Expression.reset();
}
