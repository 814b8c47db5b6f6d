#pragma once
// TZDBAO: a relational operator, one node of a query's operator tree. Every operator delivers
// rows through one interface (first, next, end of data, record count) and describes its output
// columns with field links. A leaf reads a base table through its table component's cursor;
// every other operator materializes its rows into a result table when it opens (a temporary
// table of the TEMP database, or the INTO target) and serves them from there. Filtering,
// duplicate removal, row limits and sorting happen while materializing; a leaf hands its
// condition and sort order to its cursor instead.
//
// Contract:
// - An operator owns its children, its result table and its condition; it is configured,
//   opened once, then read. Materializing frees the children.
// - A temporary result table and the temporary indexes made on it go with the operator on
//   every path, also when opening or materializing fails part way.
// - Each operator with a record of its own (a leaf, a materialized operator) keeps that record
//   current in one row (TZDBExprRow) that field references read; an outer join points the row
//   of its unmatched side at an all-NULL record while it delivers an unmatched row.
// - Names: `Eof` and `DoEof` stand for the slots EOF and DoEOF (EOF is a C macro).
#include "sql/operators/AOContext.h"
#include "sql/operators/FieldLink.h"
#include "sql/operators/SelectListItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TZDBCursor;
class TZDBTable;
class TZDBAOTable;
class TZDBFieldDef;

class TZDBAO {
public:
    explicit TZDBAO(const TZDBAOContext& context);
    virtual ~TZDBAO();
    TZDBAO(const TZDBAO&) = delete;
    TZDBAO& operator=(const TZDBAO&) = delete;

    // Slots, in this order.
    // 0-3. The operator's own row production when it is not materialized.
    virtual void DoFirst() {}
    virtual void DoNext() {}
    virtual bool DoEof() { return false; }
    virtual int64_t DoGetRecordCount() { return 0; }
    // 4-7. Materialized: the result table's rows in its current index's order; else 0-3.
    virtual void First();
    virtual void Next();
    virtual bool Eof();
    virtual int64_t GetRecordCount();
    // 8. An empty name becomes "Expr" and a number from 0 to 999999; a name equal (ignoring
    // case) to an earlier column's gets "_1", "_2", ... until unique.
    virtual void MakeUniqueColumnNames();
    // 9. Prepares and runs the operator: binds its condition, opens the children, materializes
    // (an operator with children always does) and sorts. The outer operator and cursor are
    // those of an enclosing query, for outer references.
    virtual void Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor);
    // 10. The row limit and first row (1-based; 1 when negative); ignored when the operator is
    // distinct or sorted (TOP then goes above it).
    virtual void SetTopRowCount(int64_t firstRow, int64_t count);
    // 11. The columns the statement shows, in order. "*" shows every column (of one table for
    // table.*); a plain item shows its column ("Field '%s' not found", 30197); an expression
    // item adds a computed column, owning the item's expression.
    virtual void ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct);
    // 12. Numbers of the columns named so (table name or alias too, when given), ignoring case;
    // "*" matches every column. Hidden columns are found too.
    virtual std::vector<int32_t> FindColumns(const std::string& fieldName,
                                             const std::string& tableName) const;
    // 13. ";"-separated names: the sort columns, those of them sorted descending, and those
    // compared without case; re-applies the distinct list.
    virtual void SetOrderBy(const std::string& names, const std::string& descNames,
                            const std::string& noCaseNames);

    // The condition rows must satisfy: another AND operand.
    void AddCondition(std::unique_ptr<TZDBExpression> condition);
    // Moves the condition to the deepest operator that can evaluate it (never into the inner
    // side of an outer join); false, with the condition left with the caller, when none can.
    virtual bool PushCondition(std::unique_ptr<TZDBExpression>& condition);
    // SELECT ... INTO: the result table is this named table (it stays after the operator).
    void SetIntoTarget(const std::string& tableName, const std::string& databaseName,
                       bool inMemory);

    // Output columns, numbered over all field links (hidden ones included).
    int32_t ColumnCount() const { return static_cast<int32_t>(links_.size()); }
    // "Invalid field number - FieldNo = %d, FieldCount = %d" (10311).
    const TZDBFieldLink& FieldLink(int32_t column) const;
    // The column's value in the current row: "Cannot access hidden field: table name = %s,
    // field name = %s, display name = %s, FieldNo = %d" (10312) for a hidden column, "Invalid
    // field link: table name = %s, FieldNo = %d" (10313) when its source cannot be followed.
    TZDBVariant GetColumnValue(int32_t column);
    const std::string& ColumnName(int32_t column) const { return FieldLink(column).FieldName; }
    const std::string& ColumnDisplayName(int32_t column) const {
        return FieldLink(column).OutputName();
    }
    uint8_t ColumnDataType(int32_t column) const { return FieldLink(column).DataType; }
    int32_t ColumnSize(int32_t column) const { return FieldLink(column).Size; }
    int32_t ColumnPrecision(int32_t column) const { return FieldLink(column).Precision; }
    // The shown columns in output order: the select list's, else every column not hidden.
    std::vector<int32_t> VisibleColumns() const;

    // After Open: the table the rows are served from (a leaf's base table).
    TZDBTable* ResultTable() const { return resultTable_.get(); }
    bool IsMaterialized() const { return materialized_; }
    // A single-table leaf (the statement may serve it as a live result).
    virtual bool IsLeaf() const { return false; }
    // The leaves of the tree, left to right (the statement read-locks their tables).
    virtual void CollectLeaves(std::vector<TZDBAOTable*>& leaves);
    bool IsDistinct() const { return distinct_; }
    bool HasSortLists() const { return !sortNames_.empty(); }
    // The sort lists: column names, "ASC"/"DESC", "CASE"/"NO_CASE".
    const std::vector<std::string>& SortNames() const { return sortNames_; }
    const std::vector<std::string>& SortDirections() const { return sortDirections_; }
    const std::vector<std::string>& SortCases() const { return sortCases_; }
    // The operator above orders the rows itself (a derived table sorting its copy, a group
    // sorting its input in memory).
    void DropSortLists();

    // The row of a leaf or materialized operator as its parent moves it: the all-NULL record
    // (an outer join's unmatched side), a saved copy of a record, or back to the current one.
    void SetNullRow(bool null);
    void ShowRecord(const uint8_t* record) { row_.Record = record; }
    const TZDBExprRow& OwnRow() const { return row_; }
    // The current record goes to a second buffer, the next read into the first: the group
    // operator compares a row with the one before it. Returns the buffer with the previous row.
    const uint8_t* KeepPreviousRecord();

    // Where a column's value is read: a field of a row some operator keeps current, or a
    // computed column's expression. `side` chooses the input of a set operation.
    virtual TZDBExprColumnSource ColumnSource(int32_t column, int side = 0) const;
    // True when exactly one column has the name (and table name or alias, when given) and its
    // source can be followed.
    bool FindColumn(const std::string& tableName, const std::string& name,
                    TZDBExprColumnSource& source) const;
    // Binds an expression to this operator's columns (then the outer operator's and cursor's).
    void BindExpression(TZDBExpression& expression);
    // A field reference that reads the source: a column's value, row after row.
    static std::unique_ptr<TZDBExprNode> ColumnReader(const TZDBExprColumnSource& source);

protected:
    // The children in order (a join: left, right).
    std::vector<TZDBAO*> Children() const;
    TZDBAO* Left() const { return left_.get(); }
    TZDBAO* Right() const { return right_.get(); }

    // The cursor the own table (leaf or materialized) is read with.
    TZDBCursor& OwnCursor() const;
    // A leaf's and a materialized operator's record buffer, read through the cursor.
    void AttachOwnCursor();
    // Reads the next (or first) record through the own cursor into the row; false at the end.
    bool ReadOwnRecord(bool first);

    // Links taken over from a child: every shown column of it, not hidden.
    void TakeColumnsOf(TZDBAO& child);
    // The sort lists made into an index on the result table (or, for a leaf, its base table),
    // which becomes its current index.
    void SortResult();
    // The sort lists as the table component takes them (";"-separated; the result table's
    // column names once materialized).
    struct TSortTexts {
        std::string Names;
        std::string Desc;
        std::string NoCase;
    };
    TSortTexts SortTexts() const;
    // The inputs whose rows reach the result (a set operation: 2) and the one the current row
    // comes from (0 left, 1 right).
    virtual int SideCount() const { return 1; }
    virtual int CurrentSide() const { return 0; }
    // After the children opened, before the rows are materialized: the operator's own
    // preparation (a join's merge, a group's readers).
    virtual void PrepareRows() {}
    // The operator whose columns computed columns read: this one, a derived table's input.
    virtual TZDBAO& ComputedColumnsScope() { return *this; }
    // The row limit applies before the condition (TOP), not to the rows that pass it.
    virtual bool LimitBeforeCondition() const { return false; }
    // Whether the expression's fields are all columns of this operator.
    bool CanEvaluate(TZDBExpression& expression) const;
    // The scope that field references bound here use; TakesAggregates for the group operator.
    virtual bool TakesAggregates() const { return false; }
    // Whether this operator's condition may be pushed into the child (not the inner side of an
    // outer join).
    virtual bool MayPushInto(const TZDBAO& child) const;
    // Fills the result table from the operator's own rows (DoFirst to DoEof), then serves the
    // rows from it; the children are freed.
    void Materialize();
    // The result table made and opened: the INTO target, else a new temporary table.
    void CreateResultTable(const std::vector<int32_t>& shown);
    void FreeChildren();
    // Columns named by the sort lists: "Column '%s' from ORDER BY clause not found" (30195).
    int32_t SortColumn(const std::string& name) const;

    TZDBAOContext context_;
    std::vector<TZDBFieldLink> links_;
    // Shown columns in output order once a select list was applied.
    std::vector<int32_t> visible_;
    bool selectListApplied_ = false;
    std::unique_ptr<TZDBAO> left_;
    std::unique_ptr<TZDBAO> right_;
    std::unique_ptr<TZDBTable> resultTable_;
    bool ownsResultTable_ = false;
    bool materialized_ = false;
    std::unique_ptr<TZDBExpression> condition_;
    int64_t rowLimit_ = -1;
    int64_t firstRow_ = -1;
    bool distinct_ = false;
    std::vector<std::string> sortNames_;
    std::vector<std::string> sortDirections_;
    std::vector<std::string> sortCases_;
    std::string intoTable_;
    std::string intoDatabase_;
    bool intoInMemory_ = false;
    TZDBAO* outerAO_ = nullptr;
    TZDBCursor* outerCursor_ = nullptr;

    // A column of the enclosing query: its operator's, then its cursor's.
    bool FindOuterColumn(const std::string& tableName, const std::string& name,
                         TZDBExprColumnSource& source) const;

private:
    class TScope;
    friend class TZDBAOMaterializer;

    TZDBExprRow row_;
    // The enclosing query's cursor row, for outer references.
    mutable TZDBExprRow outerRow_;
    bool eof_ = true;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> previous_;
    std::vector<uint8_t> nullRecord_;
    std::unique_ptr<TScope> scope_;
    // Readers of GetColumnValue, one per column asked for.
    std::vector<std::unique_ptr<TZDBExprNode>> readers_;
};
