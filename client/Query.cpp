/*
 * Drives a query through the engine's SQL processor. SetSQL reparses the parameters, Prepare
 * creates the processor, and Execute passes the parameters and runs it; for an open, the result
 * table's cursor is handed to the dataset through CreateHandle. ExecSQL runs without a cursor and
 * unprepares afterwards, also on failure. Closing the cursor unprepares as well, so each open runs
 * the statement anew.
 */
#include "client/Query.h"

#include "client/Database.h"
#include "client/Table.h"
#include "client/TableOperation.h"
#include "client/VariantConversion.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/DataTypes.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "sql/SQLProcessor.h"

namespace {

// Keeps a colon written between double quotes from being read as a parameter.
constexpr const char* QuotedColon = "\":\"";
// Replaces the quoted colon only in the copy given to the parameter parser; sql_ keeps the text as
// written.
constexpr const char* ColonMarker = "\"<cut colon>\"";

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // The next search starts after the inserted text, so a replacement containing what it replaces
    // is not scanned again and the loop ends.
    for (size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Forces the connection's SilentMode on for one scope: an open runs no prompt.
class TSilentConnection {
public:
    explicit TSilentConnection(TZDBDatabase* database)
        : database_(database), was_(database && database->SilentMode()) {
        if (database_) database_->SetSilentMode(true);
    }
    ~TSilentConnection() {
        if (database_) database_->SetSilentMode(was_);
    }
    TSilentConnection(const TSilentConnection&) = delete;
    TSilentConnection& operator=(const TSilentConnection&) = delete;

private:
    TZDBDatabase* database_;
    bool was_;
};

} // namespace

TZDBQuery::TZDBQuery(TComponent* owner) : TZDBDataSet(owner), params_(this) {}

TZDBQuery::~TZDBQuery() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the cursor and processor go with the query anyway.
    }
    handedIn_.reset();
    processor_.reset();
}

void TZDBQuery::SetSQL(const std::string& text) {
    // An unchanged text returns before Close, so setting the same SQL keeps an open query open.
    if (text == sql_) return;
    Close();
    Unprepare();
    sql_ = text;
    if (!paramCheck_) return;
    TParams previous(this);
    // The old parameters are copied before parsing replaces them, so values can be carried over by
    // name.
    previous.Assign(params_);
    params_.ParseSQL(ReplaceAll(sql_, QuotedColon, ColonMarker), true);
    for (int i = 0; i < params_.Count(); ++i) {
        TParam& param = params_.Items(i);
        if (const TParam* old = previous.FindParam(param.Name())) {
            // Type, value and Bound come from the old parameter of the same name; new names keep
            // what the parser gave them.
            param.SetDataType(old->DataType());
            param.SetValue(old->Value());
            param.SetBound(old->Bound());
        }
    }
}

void TZDBQuery::Prepare() {
    // handedIn_ set means an execution produced a cursor that no open has taken yet.
    if (handedIn_ || (Active() && Cursor())) throw EZDBException(DBConsts::SDataSetOpen, 30141);
    rowsAffected_ = -1;
    noResultSet_ = true;
    if (sql_.size() < 2) throw EZDBException("No SQL statement available", 30142);
    // An existing processor is kept, but rowsAffected_ and noResultSet_ are reset on every call.
    if (processor_) return;
    processor_ = std::make_unique<TZDBLocalSQLProcessor>(&context_);
    processor_->SetSQLText(sql_);
}

void TZDBQuery::Unprepare() {
    // A cursor still held belongs to the dataset's close.
    handedIn_.reset();
    if (!processor_) return;
    // Only a statement that gave no result set saves its count; after a query that returned rows,
    // RowsAffected gives the -1 that Prepare set.
    if (noResultSet_) rowsAffected_ = processor_->RowsAffected();
    processor_.reset();
}

int64_t TZDBQuery::RowsAffected() const {
    return processor_ ? processor_->RowsAffected() : rowsAffected_;
}

void TZDBQuery::PassParams() {
    if (dataSource_ && dataSource_->DataSet()) {
        TDataSet& master = *dataSource_->DataSet();
        for (int i = 0; i < params_.Count(); ++i) {
            TParam& param = params_.Items(i);
            // A bound parameter keeps the value the application gave; only unbound ones take the
            // master's field of the same name.
            if (param.Bound()) continue;
            if (TField* field = master.FindField(param.Name())) {
                param.SetDataType(field->DataType());
                param.SetValue(field->IsNull() ? TVariant() : field->Value());
            }
            // A parameter still null, whether or not a field was found, gets integer type.
            if (param.IsNull()) param.SetDataType(ftInteger);
        }
    }
    TZDBSQLParams& target = processor_->Params();
    target.Clear();
    for (int i = 0; i < params_.Count(); ++i) {
        const TParam& param = params_.Items(i);
        TZDBSQLParam& value = target.AddParam();
        value.Name = param.Name();
        // A null parameter still reaches the processor by name, with no value set.
        if (param.IsNull()) continue;
        if (param.DataType() == ftBlob || param.DataType() == ftGraphic) {
            const std::string bytes = param.AsString();
            // Blob and graphic values go as raw bytes from AsString, not through the variant
            // conversion.
            value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, bftBlob);
        } else {
            static_cast<TZDBVariant&>(value) = ToEngineValue(param.Value());
        }
    }
}

void TZDBQuery::Execute(bool forCursor) {
    if (sql_.empty()) throw EZDBException("No SQL statement available", 20034);
    Prepare();
    PassParams();
    processor_->Execute();
    if (!forCursor) return;
    TZDBTable* result = processor_->ResultTable();
    if (!result) return;
    noResultSet_ = false;
    // The result is read-only when the processor says so or the connection is read-only, whatever
    // RequestLive asked.
    const bool readOnly = processor_->ResultIsReadOnly() || (Database() && Database()->ReadOnly());
    handedIn_ = result->TakeCursor();
    SetReadOnly(readOnly);
}

std::unique_ptr<TZDBCursor> TZDBQuery::CreateHandle() {
    TSilentConnection silent(Database());
    if (!handedIn_) Execute(true);
    // A statement that gives no rows leaves handedIn_ empty, so a null cursor is returned.
    return std::move(handedIn_);
}

void TZDBQuery::CloseCursor() {
    TZDBDataSet::CloseCursor();
    // Unpreparing here frees the processor after the dataset's close has freed the result cursor,
    // and makes the next open execute again.
    Unprepare();
}

void TZDBQuery::ExecSQL() {
    CheckInactive();
    TZDBTableOperation use(*this, TZDBDataSetUsage::ExecSQL);
    try {
        Execute(false);
    } catch (...) {
        // The processor is dropped on failure too, so a failed ExecSQL leaves the query
        // unprepared.
        Unprepare();
        throw;
    }
    Unprepare();
}

void TZDBQuery::Refresh() {
    if (Active() && ReadOnly()) {
        Close();
        // Close then Open runs the statement again, because closing unprepares the query.
        Open();
        return;
    }
    TZDBDataSet::Refresh();
}
