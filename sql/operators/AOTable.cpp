/*
 * Leaf operator over one base table. The constructor opens the table, attaches the operator's
 * cursor and adds one field link per table field, with SourceFieldNo equal to the field number.
 * Open saves the outer operator and cursor, refuses DISTINCT, sorts only when the cursor has no
 * current index, and installs the condition as a TCondition on the cursor. DoFirst and DoNext read
 * through ReadOwnRecord and remember end of data in eof_.
 */
#include "sql/operators/AOTable.h"

#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/ScanExpression.h"
#include "engine/tables/ScanSearchCondition.h"
#include "platform/text/CaseMap.h"

// The leaf's condition as its cursor's scan tests it: the table's own columns are read in the
// record the scan offers, outer references in the enclosing query's rows. Only a condition
// without outer references names index conditions (an outer column is no field of this table).
class TZDBAOTable::TCondition : public IZDBScanExpression, public IZDBExprOperatorScope {
public:
    TCondition(TZDBAOTable& leaf, TZDBExpression& expression)
        : leaf_(leaf), expression_(expression), cursor_(leaf.OwnCursor()) {
        row_.Cursor = &cursor_;
        expression_.BindToOperators(*this);
    }

    bool FindColumn(const std::string& tableName, const std::string& name,
                    TZDBExprColumnSource& source) const override {
        // Exactly one match binds to this table's field, read from row_, whose Record the scan
        // sets before each test.
        const std::vector<int32_t> found = leaf_.FindColumns(name, tableName);
        if (found.size() == 1) {
            const int32_t fieldNo = leaf_.FieldLink(found[0]).SourceFieldNo;
            source = {};
            source.Row = &row_;
            source.Field = &cursor_.TableFieldDefs().GetFieldDef(fieldNo);
            source.FieldNo = fieldNo;
            return true;
        }
        // More than one match is ambiguous and is refused, not sent outward. With no match, an
        // outer column is tried, and once one is found outer_ blocks index conditions.
        if (!found.empty() || !leaf_.FindOuterColumn(tableName, name, source)) return false;
        outer_ = true;
        return true;
    }

    // row_ must point at the offered record first, because every bound column reads through it.
    bool Evaluate(const uint8_t* record) override {
        row_.Record = record;
        return expression_.GetBooleanValue();
    }
    bool EvaluateRest(const uint8_t* record, const std::vector<const void*>& answered) override {
        row_.Record = record;
        // The expression is tested without the parts listed in answered.
        return expression_.GetBooleanValueWithout(answered);
    }
    bool DeriveIndexConditions(const TZDBIndexDefs& indexes, int32_t session,
                               std::vector<TZDBScanSearchCondition>& conditions) override {
        // outer_ is known here because binding in the constructor already ran FindColumn for every
        // column.
        if (outer_) return false;
        const size_t first = conditions.size();
        expression_.DeriveIndexConditions(cursor_.TableFieldDefs(), indexes, session, conditions);
        for (size_t i = first; i < conditions.size(); ++i)
            conditions[i].Expression = this;
        return false;
    }

private:
    TZDBAOTable& leaf_;
    TZDBExpression& expression_;
    // The cursor the condition filters: it may be handed over to a query component, which
    // reads through it after the leaf's table component let it go.
    TZDBCursor& cursor_;
    TZDBExprRow row_;
    // Mutable because FindColumn, which sets it, is const.
    mutable bool outer_ = false;
};

TZDBAOTable::TZDBAOTable(std::unique_ptr<TZDBTable> table, const std::string& tableName,
                         const std::string& alias, const TZDBAOContext& context)
    : TZDBAO(context), tableName_(tableName), alias_(alias) {
    if (!table) throw EZDBException("Nil pointer occured", 10303);
    resultTable_ = std::move(table);
    // An open failure is rethrown as 10303 with the table name, the in-memory flag and the
    // original message.
    try {
        resultTable_->Open();
    } catch (const Exception& e) {
        throw EZDBException(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s",
                            {tableName_, resultTable_->InMemory() ? 1 : 0, e.Message()});
    }
    AttachOwnCursor();
    const TZDBFieldDefs& fields = OwnCursor().TableFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        TZDBFieldLink link;
        link.FieldName = field.Name;
        link.TableName = tableName_;
        link.TableAlias = alias_;
        link.DataType = field.AdvancedFieldType;
        link.Size = field.FieldSize;
        link.BlobCompressionAlgorithm = field.BlobCompressionAlgorithm;
        link.BlobCompressionMode = field.BlobCompressionMode;
        link.BlobBlockSize = field.BlobBlockSize;
        // Links follow table field order, and FindColumn resolves a field through this number.
        link.SourceFieldNo = i;
        links_.push_back(std::move(link));
    }
}

// The destructor body runs before members are destroyed, so the condition is cleared while filter_
// still exists, leaving the cursor no pointer to a freed TCondition.
TZDBAOTable::~TZDBAOTable() {
    // The cursor must not keep a condition that goes first.
    if (resultTable_ && resultTable_->Cursor()) resultTable_->Cursor()->SetCondition(nullptr);
}

void TZDBAOTable::DoFirst() {
    eof_ = !ReadOwnRecord(true);
}

void TZDBAOTable::DoNext() {
    // After end of data, further DoNext calls read nothing.
    if (!eof_) eof_ = !ReadOwnRecord(false);
}

bool TZDBAOTable::DoEof() {
    return eof_;
}

int64_t TZDBAOTable::DoGetRecordCount() {
    return OwnCursor().GetRecordCount();
}

void TZDBAOTable::Open(bool, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    outerAO_ = outerAO;
    outerCursor_ = outerCursor;
    // The cursor delivers every record it passes; repeats are removed by a derived table.
    if (distinct_)
        throw EZDBException(10305, "DISTINCT over table %s needs a derived table", {tableName_});
    // Any current index counts as the order, whatever its columns, so sorting happens only without
    // one.
    if (HasSortLists() && OwnCursor().IndexName().empty()) SortResult();
    if (condition_) {
        filter_ = std::make_unique<TCondition>(*this, *condition_);
        OwnCursor().SetCondition(filter_.get());
        // Moves to the first record after the condition is set, so positioning uses the new
        // condition.
        resultTable_->First();
    }
}

void TZDBAOTable::ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct) {
    for (const TZDBSelectListItem& item : items) {
        // A qualifier must equal the table name or its alias, compared case-insensitively; an
        // empty qualifier is accepted.
        if (!item.TableName.empty() && !AnsiSameText(item.TableName, tableName_) &&
            !AnsiSameText(item.TableName, alias_))
            throw EZDBException(
                30327,
                "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
                {tableName_, alias_, item.TableName});
        if (item.IsExpression)
            throw EZDBException(10306, "Computed column %s over table %s needs a derived table",
                                {item.Alias, tableName_});
    }
    TZDBAO::ApplySelectList(items, distinct);
}

bool TZDBAOTable::SortServedByIndex() {
    // Any current index is enough, whatever its columns.
    if (!OwnCursor().IndexName().empty()) return true;
    const TSortTexts texts = SortTexts();
    // Otherwise looks for an index that matches the sort names, directions and case flags.
    return resultTable_->IndexExists(texts.Names, texts.Desc, texts.NoCase);
}
