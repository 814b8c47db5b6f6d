#pragma once
// IProviderSupport: what a provider asks of the dataset it reads from and resolves updates
// through. TDataSet implements it with the answers of a dataset that knows neither SQL nor
// transactions; an engine dataset overrides what it can do.
//
// A provider applies a batch of updates inside PSStartTransaction / PSEndTransaction (only when
// PSInTransaction says no transaction is running yet), offers each changed record to
// PSUpdateRecord first and writes it itself (through PSExecuteStatement with SQL quoted by
// PSGetQuoteChar, or through the dataset) when the record was not handled.
#include <functional>
#include <string>

class TDataSet;
class TParams;

// What happened to a record in the delta: changed, new or removed.
enum TUpdateKind { ukModify, ukInsert, ukDelete };
// A handler's answer for one record: fail it, abort the batch, skip it, try it again, or it has
// been written (applied).
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

// Asked for each record a provider resolves: dataSet is the delta positioned on the record, and
// updateAction comes in as uaFail.
using TUpdateRecordEvent =
    std::function<void(TDataSet& dataSet, TUpdateKind updateKind, TUpdateAction& updateAction)>;

inline constexpr const char* SProviderSQLNotSupported = "SQL not supported";

class IProviderSupport {
public:
    virtual void PSEndTransaction(bool commit) = 0;
    // Runs a statement with its parameters (null: none); the number of rows it affected.
    virtual int PSExecuteStatement(const std::string& sql, const TParams* params) = 0;
    virtual std::string PSGetQuoteChar() = 0;
    virtual bool PSInTransaction() = 0;
    virtual bool PSIsSQLBased() = 0;
    virtual bool PSIsSQLSupported() = 0;
    virtual void PSStartTransaction() = 0;
    // True when the dataset wrote the delta's current record itself.
    virtual bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) = 0;

protected:
    ~IProviderSupport() = default;
};
