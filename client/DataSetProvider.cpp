// TZDBDataSet's provider support: SQL with grave-accent quotes, transactions on the dataset's
// connection, and records offered to OnUpdateRecord.
//
// A provider transaction holds the connection (the ProviderTransaction flag) from its start to
// its end, not only during each call: a dataset closed in between, on a connection that is not
// kept, would otherwise give the connection back with the transaction running, and the
// connection's close would drop everything the transaction wrote.
#include "client/ClientConsts.h"
#include "client/DataSet.h"
#include "client/Database.h"
#include "platform/db/DBConsts.h"

using namespace ZDBClientConsts;

namespace {

constexpr const char* SStatementNeedsQuery =
    "Cannot execute a statement: the query component is not available";

// The dataset's connection, taken (and opened) under the provider-transaction flag.
TZDBDatabase& HoldConnection(TZDBDataSet& dataSet) {
    if (dataSet.DatabaseName().empty()) DatabaseError(SDatabaseNameBlank, &dataSet);
    dataSet.SetUsage(TZDBDataSetUsage::ProviderTransaction, true);
    return *dataSet.Database();
}

} // namespace

bool TZDBDataSet::PSInTransaction() {
    const TZDBDatabase* database = Database();
    return database && database->Connected() && database->InTransaction();
}

void TZDBDataSet::PSStartTransaction() {
    // A second start refused while this dataset's transaction runs must not let that one go.
    const bool held = InUse(TZDBDataSetUsage::ProviderTransaction);
    TZDBDatabase& database = HoldConnection(*this);
    try {
        database.StartTransaction();
    } catch (...) {
        if (!held) SetUsage(TZDBDataSetUsage::ProviderTransaction, false);
        throw;
    }
}

void TZDBDataSet::PSEndTransaction(bool commit) {
    TZDBDatabase& database = HoldConnection(*this);
    try {
        if (commit)
            database.Commit(true);
        else
            database.Rollback();
    } catch (...) {
        SetUsage(TZDBDataSetUsage::ProviderTransaction, false);
        throw;
    }
    SetUsage(TZDBDataSetUsage::ProviderTransaction, false);
}

int TZDBDataSet::PSExecuteStatement(const std::string&, const TParams*) {
    DatabaseError(SStatementNeedsQuery, this);
}

bool TZDBDataSet::PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) {
    if (!OnUpdateRecord) return false;
    TUpdateAction action = uaFail;
    OnUpdateRecord(delta, updateKind, action);
    return action == uaApplied;
}
