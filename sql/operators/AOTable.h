#pragma once
// TZDBAOTable: the leaf operator, one base table read through its table component. The leaf is
// never materialized: its condition becomes its cursor's SQL condition (the scan narrows the
// records through an index range where it can) and its sort order the cursor's current index
// (an existing one that matches, else a temporary one made for the session).
#include "sql/operators/AO.h"

#include <memory>
#include <string>

class TZDBAOTable : public TZDBAO {
public:
    // Opens the configured table (database, name, session, in-memory flag set):
    // "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s" (10303).
    TZDBAOTable(std::unique_ptr<TZDBTable> table, const std::string& tableName,
                const std::string& alias, const TZDBAOContext& context);
    ~TZDBAOTable() override;

    void DoFirst() override;
    void DoNext() override;
    bool DoEof() override;
    int64_t DoGetRecordCount() override;
    void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) override;
    // Plain columns of this table only: "Invalid table name in reference. Table name = %s,
    // table alias = %s, tname = %s" (30327).
    void ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct) override;

    bool IsLeaf() const override { return true; }
    void CollectLeaves(std::vector<TZDBAOTable*>& leaves) override { leaves.push_back(this); }
    const std::string& TableName() const { return tableName_; }
    const std::string& Alias() const { return alias_; }
    // The table has an index that serves the sort lists, or has a current index already.
    bool SortServedByIndex();

private:
    class TCondition;

    std::string tableName_;
    std::string alias_;
    std::unique_ptr<TCondition> filter_;
    bool eof_ = true;
};
