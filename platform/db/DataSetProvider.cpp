// TDataSet's provider support: what a dataset without SQL answers a provider.
#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

using namespace DBConsts;

int TDataSet::PSExecuteStatement(const std::string&, const TParams*) {
    DatabaseError(SProviderSQLNotSupported, this);
}
