/*
 * Opens one database file over a connection of its own and runs SQL texts on it through a local
 * SQL processor, copying each result into plain values. TImpl holds the engine (made here only
 * when none is started yet), the owner component, the database and the query context, and the
 * public methods only forward to it. Run binds the parameters, executes, then reads the column
 * names, type names and every row before it returns, so the processor and its result table end
 * with the call. Schema opens the named table read-only through the connection's name and writes
 * its fields and its non-temporary indexes as CREATE statements.
 */
#include "tools/zdb/ZdbSqlSession.h"

#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/storage/DatabasePassword.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldDef.h"
#include "engine/tables/IndexDef.h"
#include "platform/db/Field.h"
#include "platform/text/DateTime.h"
#include "sql/SQLProcessor.h"
#include "sql/SQLQueryContext.h"
#include "tools/zdb/ZdbOpen.h"

#include <cstdio>

namespace {

// The name the connection is registered under; the query context and the tables Schema opens find
// the database by this name, not by the file name.
constexpr const char* ConnectionName = "zdbsql";

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Four-digit year, two-digit month and day, each zero-padded, joined by "-".
std::string IsoDate(TDateTime value) {
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// Milliseconds are written only when not zero: 9:05:03 gives "09:05:03", and with 40 ms it gives
// "09:05:03.040".
std::string IsoTime(TDateTime value) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    std::string text = TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
    if (msec != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", msec);
        text += fraction;
    }
    return text;
}

// A null field gives the Null kind whatever its type. Every integer width is read through
// AsLargeInt, the float, currency and BCD types as doubles, dates and times as ISO text, the
// binary types as their raw bytes kept in Text under the Bytes kind, and any other type as its
// string.
TZdbSqlValue ReadValue(TField& field) {
    TZdbSqlValue value;
    if (field.IsNull()) return value;
    switch (field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        value.Kind = TZdbSqlValue::TKind::Integer;
        value.Integer = field.AsLargeInt();
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        value.Kind = TZdbSqlValue::TKind::Float;
        value.Float = field.AsFloat();
        break;
    case ftBoolean:
        value.Kind = TZdbSqlValue::TKind::Logical;
        value.Logical = field.AsBoolean();
        break;
    case ftDate:
        value.Kind = TZdbSqlValue::TKind::Text;
        value.Text = IsoDate(field.AsDateTime());
        break;
    case ftTime:
        value.Kind = TZdbSqlValue::TKind::Text;
        value.Text = IsoTime(field.AsDateTime());
        break;
    case ftDateTime:
    case ftTimeStamp:
        value.Kind = TZdbSqlValue::TKind::Text;
        // A date-time is the date, "T", then the time, each part made as for ftDate and ftTime.
        value.Text = IsoDate(field.AsDateTime()) + "T" + IsoTime(field.AsDateTime());
        break;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
        value.Kind = TZdbSqlValue::TKind::Bytes;
        value.Text = field.AsString();
        break;
    default:
        value.Kind = TZdbSqlValue::TKind::Text;
        value.Text = field.AsString();
        break;
    }
    return value;
}

// Binds by kind; a Null value leaves the parameter as it was added, with no type and no value.
void SetParam(TZDBSQLParam& param, const TZdbSqlValue& value) {
    switch (value.Kind) {
    case TZdbSqlValue::TKind::Null:
        break; // an untyped NULL
    case TZdbSqlValue::TKind::Integer:
        // Values that fit 32 bits bind as Integer, larger ones as Largeint: 3000000000 is above
        // INT32_MAX (2147483647), so it takes SetAsLargeint.
        if (value.Integer >= INT32_MIN && value.Integer <= INT32_MAX)
            param.SetAsInteger(static_cast<int32_t>(value.Integer));
        else
            param.SetAsLargeint(value.Integer);
        break;
    case TZdbSqlValue::TKind::Float:
        param.SetAsDouble(value.Float);
        break;
    case TZdbSqlValue::TKind::Logical:
        param.SetAsLogical(value.Logical);
        break;
    case TZdbSqlValue::TKind::Text:
        param.SetAsString(value.Text);
        break;
    case TZdbSqlValue::TKind::Bytes:
        // The bytes of Text are bound as a BLOB, their length narrowed to int32_t.
        param.SetData(value.Text.data(), static_cast<int32_t>(value.Text.size()), true, bftBlob);
        break;
    }
}

// The context given to each processor: no session name, and the connection's name as the database,
// so statements run on this session's database.
class TShellQuery : public IZDBSQLQueryContext {
public:
    std::string SessionName() const override { return {}; }
    std::string DatabaseName() const override { return ConnectionName; }
};

} // namespace

class TZdbSqlSession::TImpl {
public:
    // The global --multi-user option picks multi-user or exclusive opening. The password is copied
    // into a local string so that copy can be wiped right after SetPassword, and the database's
    // own copy is wiped once Open has returned.
    TImpl(const std::string& fileName, std::string_view password) {
        const bool multiUser = ZdbOpenOptions().MultiUser;
        database_ = new TZDBDatabase(&owner_);
        database_->SetDatabaseName(ConnectionName);
        database_->SetDatabaseFileName(fileName);
        database_->SetExclusive(!multiUser);
        database_->SetMultiUser(multiUser);
        database_->SetSilentMode(true);
        // The shell runs statement after statement: the file stays open between them.
        database_->SetKeepConnection(true);
        std::string text(password);
        database_->SetPassword(text);
        ZDBWipe(text);
        ZdbOpenWaiting([&] { database_->Open(); });
        database_->WipePassword();
    }

    // A new processor for each call; parameters are added by name, in the map's key order. Engine
    // errors from Execute pass to the caller.
    TZdbSqlResult Run(const std::string& sql, const TZdbSqlParams& params) {
        TZDBLocalSQLProcessor processor(&query_);
        processor.SetSQLText(sql);
        for (const auto& [name, value] : params) {
            TZDBSQLParam& param = processor.Params().AddParam();
            param.Name = name;
            SetParam(param, value);
        }
        processor.Execute();
        TZdbSqlResult result;
        // RowsAffected is set even when there is no result table; HasRows then stays false and
        // Columns, Types and Rows stay empty.
        result.RowsAffected = processor.RowsAffected();
        TZDBTable* table = processor.ResultTable();
        if (!table) return result;
        result.HasRows = true;
        const TZDBCursor* cursor = table->Cursor();
        for (int i = 0; i < table->FieldCount(); ++i) {
            TField* field = table->Fields(i);
            result.Columns.push_back(field->FieldName());
            // The type name comes from the cursor's field definition found by the column's name;
            // with no cursor or no such definition the type is "Unknown".
            const TZDBFieldDef* def =
                cursor ? cursor->FieldDefs().FindField(field->FieldName()) : nullptr;
            result.Types.push_back(def ? AdvancedTypeName(def->AdvancedFieldType) : "Unknown");
        }
        // Every row is read into memory here, so a large result is held whole.
        for (table->First(); !table->Eof(); table->Next()) {
            std::vector<TZdbSqlValue> row;
            row.reserve(static_cast<size_t>(table->FieldCount()));
            for (int i = 0; i < table->FieldCount(); ++i)
                row.push_back(ReadValue(*table->Fields(i)));
            result.Rows.push_back(std::move(row));
        }
        return result;
    }

    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        database_->GetTableNames(names);
        return names;
    }

    // Opening a table that does not exist throws, and the error passes to the caller.
    std::string Schema(const std::string& name) {
        TZDBTable table(&owner_);
        table.SetDatabaseName(ConnectionName);
        table.SetTableName(name);
        table.SetReadOnly(true);
        table.Open();
        const TZDBCursor& cursor = *table.Cursor();
        std::string text = "CREATE TABLE " + name + " (";
        const TZDBFieldDefs& fields = cursor.TableFieldDefs();
        for (int32_t i = 0; i < fields.Count(); ++i) {
            const TZDBFieldDef& field = fields.GetFieldDef(i);
            text += (i ? ",\n  " : "\n  ") + field.Name + " " +
                    AdvancedTypeName(field.AdvancedFieldType);
            // Only the string, char and byte types get a size: a string field of size 40 gets
            // "(40)" after its type name.
            if (field.BaseFieldType == bftString || field.BaseFieldType == bftWideString ||
                field.BaseFieldType == bftChar || field.BaseFieldType == bftWideChar ||
                field.BaseFieldType == bftBytes || field.BaseFieldType == bftVarBytes)
                text += "(" + std::to_string(field.FieldSize) + ")";
        }
        text += "\n);\n";
        const TZDBIndexDefs& indexes = cursor.IndexDefs();
        for (int32_t i = 0; i < indexes.Count(); ++i) {
            const TZDBIndexDef& index = indexes.GetIndexDef(i);
            // Temporary indexes are left out of the schema.
            if (index.Temporary) continue;
            // A primary index is written as PRIMARY even when it is also unique.
            text += std::string(index.Primary  ? "CREATE PRIMARY INDEX "
                                : index.Unique ? "CREATE UNIQUE INDEX "
                                               : "CREATE INDEX ") +
                    index.Name + " ON " + name + " (";
            for (int32_t c = 0; c < index.ColumnCount(); ++c) {
                const TZDBIndexColumn& column = index.GetColumn(c);
                // Two columns, A descending and B case-insensitive, give "(A DESC, B NOCASE)".
                text += (c ? ", " : "") + column.FieldName + (column.Descending ? " DESC" : "") +
                        (column.CaseInsensitive ? " NOCASE" : "");
            }
            text += ");\n";
        }
        table.Close();
        return text;
    }

private:
    // Declared first, so the engine is made before the other members and destroyed after all of
    // them; it stays null when an engine is already started.
    std::unique_ptr<TZDBEngine> engine_ =
        TZDBEngine::Started() ? nullptr : std::make_unique<TZDBEngine>();
    TComponent owner_;
    // Made in the constructor with owner_ as its owner.
    TZDBDatabase* database_ = nullptr;
    TShellQuery query_;
};

// The file is opened at once; an open that fails throws from this constructor.
TZdbSqlSession::TZdbSqlSession(const std::string& fileName, std::string_view password)
    : impl_(std::make_unique<TImpl>(fileName, password)) {}

TZdbSqlSession::~TZdbSqlSession() = default;

TZdbSqlResult TZdbSqlSession::Run(const std::string& sql, const TZdbSqlParams& params) {
    return impl_->Run(sql, params);
}

std::vector<std::string> TZdbSqlSession::TableNames() {
    return impl_->TableNames();
}

std::string TZdbSqlSession::Schema(const std::string& table) {
    return impl_->Schema(table);
}
