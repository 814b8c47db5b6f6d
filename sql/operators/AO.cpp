/*
 * Base behaviour of the query operators (TZDBAO). Each operator has up to two children, a list of
 * column links (links_) saying where each output column comes from, and a result table. Before
 * materialization, rows come from subclass hooks, and a column's source follows SourceAO links
 * down to a leaf or a computed expression. Afterwards, rows are read from the result table's
 * cursor into buffer_, exposed as row_. Select lists, sort names and conditions are set before
 * Open. Open opens the children first, then binds, materializes and sorts.
 */
#include "sql/operators/AO.h"

#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/cursor/Cursor.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "platform/text/CaseMap.h"
#include "sql/ExprFieldScope.h"
#include "sql/ExprNodeField.h"
#include "sql/operators/AORandomNames.h"

#include <algorithm>

// Field references bound to an operator look for their columns here: the operator's own, for
// the group operator its input's (aggregate arguments), then the enclosing query's operator and
// cursor.
class TZDBAO::TScope : public IZDBExprOperatorScope {
public:
    // The scope keeps a reference to its operator and is owned by it through scope_, so it never
    // outlives the operator.
    explicit TScope(TZDBAO& ao) : ao_(ao) {}

    bool FindColumn(const std::string& tableName, const std::string& name,
                    TZDBExprColumnSource& source) const override {
        // Lookup order: the operator's own columns, then, for an aggregating operator, its left
        // input's columns, then the enclosing query.
        if (ao_.FindColumn(tableName, name, source)) return true;
        if (ao_.TakesAggregates() && ao_.Left() && ao_.Left()->FindColumn(tableName, name, source))
            return true;
        return ao_.FindOuterColumn(tableName, name, source);
    }
    bool TakesAggregates() const override { return ao_.TakesAggregates(); }

private:
    TZDBAO& ao_;
};

namespace {

// A scope of one known column: the readers of GetColumnValue and of row comparisons.
class TOneColumnScope : public IZDBExprOperatorScope {
public:
    explicit TOneColumnScope(const TZDBExprColumnSource& source) : source_(source) {}
    bool FindColumn(const std::string&, const std::string&,
                    TZDBExprColumnSource& source) const override {
        // Whatever names are asked, the one stored source is returned, so a field node with empty
        // names binds to it.
        source = source_;
        return true;
    }

private:
    TZDBExprColumnSource source_;
};

// Splits on ';', trims spaces and drops empty parts. For example, " a ;;b" gives {"a","b"}. The <=
// lets the text after the last ';' be read, and "" gives an empty list.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= names.size()) {
        const size_t end = std::min(names.find(';', start), names.size());
        std::string name = names.substr(start, end - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) parts.push_back(std::move(name));
        start = end + 1;
    }
    return parts;
}

bool ContainsName(const std::vector<std::string>& names, const std::string& name) {
    // Compares with AnsiSameText, ignoring case.
    for (const std::string& item : names)
        if (AnsiSameText(item, name)) return true;
    return false;
}

} // namespace

std::unique_ptr<TZDBExprNode> TZDBAO::ColumnReader(const TZDBExprColumnSource& source) {
    // The field node has empty names and is bound to a scope that always answers with source, so
    // it always reads that one column.
    auto reader = std::make_unique<TZDBExprNodeField>("", "");
    reader->BindToOperators(TOneColumnScope(source));
    return reader;
}

TZDBAO::TZDBAO(const TZDBAOContext& context)
    : context_(context), scope_(std::make_unique<TScope>(*this)) {}

TZDBAO::~TZDBAO() {
    // The cached readers are dropped before the result table is closed, since their sources point
    // at the table cursor's field definitions and at row_.
    readers_.clear();
    // A temporary result table goes with its operator; closing it drops it.
    if (resultTable_ && ownsResultTable_) {
        try {
            resultTable_->Close();
        } catch (...) {
        }
    }
}

std::vector<TZDBAO*> TZDBAO::Children() const {
    std::vector<TZDBAO*> children;
    if (left_) children.push_back(left_.get());
    if (right_) children.push_back(right_.get());
    return children;
}

// --- rows
// -----------------------------------------------------------------------------------------

TZDBCursor& TZDBAO::OwnCursor() const {
    TZDBCursor* cursor = resultTable_ ? resultTable_->Cursor() : nullptr;
    if (!cursor) throw EZDBException("Nil pointer occured", 10300);
    return *cursor;
}

void TZDBAO::AttachOwnCursor() {
    TZDBCursor& cursor = OwnCursor();
    // All three buffers get the cursor's record size, so KeepPreviousRecord can swap buffer_ and
    // previous_ freely. nullRecord_ backs SetNullRow.
    const size_t size = static_cast<size_t>(cursor.BufferSize());
    buffer_.assign(size, 0);
    previous_.assign(size, 0);
    nullRecord_.assign(size, 0);
    cursor.InitRecord(nullRecord_.data(), false);
    cursor.InitRecord(buffer_.data(), false);
    row_.Record = buffer_.data();
    row_.Cursor = &cursor;
}

bool TZDBAO::ReadOwnRecord(bool first) {
    TZDBCursor& cursor = OwnCursor();
    // Resets row_ to buffer_, since SetNullRow may have pointed it at the null record.
    row_.Record = buffer_.data();
    cursor.SetBuffer(buffer_.data());
    if (first) cursor.First();
    // After First, grmNext fetches the first record.
    const int32_t result = cursor.GetRecord(grmNext);
    if (result == grrFound) return true;
    // EOF and BOF both mean no more rows. Any other result throws 10301.
    if (result == grrEOF || result == grrBOF) return false;
    throw EZDBException(10301, "Cannot read a record of table %s: result = %d",
                        {resultTable_->TableName(), result});
}

void TZDBAO::SetNullRow(bool null) {
    row_.Record = null ? nullRecord_.data() : buffer_.data();
}

const uint8_t* TZDBAO::KeepPreviousRecord() {
    // Swaps rather than copies. The returned pointer holds the row just read until the next call,
    // and the next read overwrites the older contents in buffer_.
    buffer_.swap(previous_);
    row_.Record = buffer_.data();
    return previous_.data();
}

void TZDBAO::First() {
    // Before materialization, navigation goes to the subclass hooks. Afterwards it reads the
    // result table, and eof_ then sticks.
    if (!materialized_) return DoFirst();
    eof_ = !ReadOwnRecord(true);
}

void TZDBAO::Next() {
    if (!materialized_) return DoNext();
    if (!eof_) eof_ = !ReadOwnRecord(false);
}

bool TZDBAO::Eof() {
    return materialized_ ? eof_ : DoEof();
}

int64_t TZDBAO::GetRecordCount() {
    return materialized_ ? OwnCursor().GetRecordCount() : DoGetRecordCount();
}

// --- columns
// --------------------------------------------------------------------------------------

const TZDBFieldLink& TZDBAO::FieldLink(int32_t column) const {
    if (column < 0 || column >= ColumnCount())
        throw EZDBException(10311, "Invalid field number - FieldNo = %d, FieldCount = %d",
                            {column, ColumnCount()});
    return links_[static_cast<size_t>(column)];
}

std::vector<int32_t> TZDBAO::VisibleColumns() const {
    // Once a select list is applied, its own order is kept, which may repeat a column. Before
    // that, every unhidden link counts, in link order.
    if (selectListApplied_) return visible_;
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < ColumnCount(); ++i)
        if (!links_[static_cast<size_t>(i)].Hidden) shown.push_back(i);
    return shown;
}

std::vector<int32_t> TZDBAO::FindColumns(const std::string& fieldName,
                                         const std::string& tableName) const {
    std::vector<int32_t> found;
    for (int32_t i = 0; i < ColumnCount(); ++i) {
        const TZDBFieldLink& link = links_[static_cast<size_t>(i)];
        // An empty tableName matches every column. Otherwise the table's name or its alias must
        // match.
        if (!tableName.empty() && !AnsiSameText(tableName, link.TableName) &&
            !AnsiSameText(tableName, link.TableAlias))
            continue;
        // "*" matches every column. A column also matches by its display name when it has one.
        if (fieldName == "*" || AnsiSameText(fieldName, link.FieldName) ||
            (!link.DisplayName.empty() && AnsiSameText(fieldName, link.DisplayName)))
            found.push_back(i);
    }
    return found;
}

bool TZDBAO::FindColumn(const std::string& tableName, const std::string& name,
                        TZDBExprColumnSource& source) const {
    std::vector<int32_t> found = FindColumns(name, tableName);
    // Of several, a shown column wins over a hidden one, then a column's own name over
    // another's alias.
    auto keepOnly = [&](auto keep) {
        std::vector<int32_t> kept;
        for (int32_t c : found)
            if (keep(links_[static_cast<size_t>(c)])) kept.push_back(c);
        if (!kept.empty()) found = std::move(kept);
    };
    // For example, "id" found as a hidden t1.id and a shown t2.id resolves to t2.id. keepOnly
    // leaves the set unchanged when no candidate passes.
    if (found.size() > 1) keepOnly([](const TZDBFieldLink& link) { return !link.Hidden; });
    if (found.size() > 1)
        keepOnly([&](const TZDBFieldLink& link) { return AnsiSameText(name, link.FieldName); });
    // No match, or a tie that survives both filters, counts as not found.
    if (found.size() != 1) return false;
    source = ColumnSource(found[0]);
    // A unique column that has neither a row nor a computed source still counts as not found.
    return source.Row != nullptr || source.Computed != nullptr;
}

bool TZDBAO::FindOuterColumn(const std::string& tableName, const std::string& name,
                             TZDBExprColumnSource& source) const {
    // The enclosing operator is asked first, then the enclosing cursor.
    if (outerAO_ && outerAO_->FindColumn(tableName, name, source)) return true;
    if (!outerCursor_) return false;
    TZDBCursorFieldScope cursorScope(*outerCursor_);
    const int32_t fieldNo = cursorScope.FindField(tableName, name);
    if (fieldNo < 0) return false;
    // outerRow_ is refreshed with the cursor's current buffer on each lookup, and every source
    // bound to the outer cursor points at it.
    outerRow_.Record = outerCursor_->Buffer();
    outerRow_.Cursor = outerCursor_;
    source = {};
    source.Row = &outerRow_;
    source.Field = &cursorScope.Fields().GetFieldDef(fieldNo);
    source.FieldNo = fieldNo;
    return true;
}

TZDBExprColumnSource TZDBAO::ColumnSource(int32_t column, int side) const {
    const TZDBFieldLink& link = FieldLink(column);
    TZDBExprColumnSource source;
    // A materialized operator or a leaf reads its own result table at SourceFieldNo. With no
    // source field or cursor, an empty source is returned.
    if (materialized_ || IsLeaf()) {
        if (link.SourceFieldNo < 0 || !resultTable_ || !resultTable_->Cursor()) return source;
        source.Row = &row_;
        source.Field = &OwnCursor().TableFieldDefs().GetFieldDef(link.SourceFieldNo);
        source.FieldNo = link.SourceFieldNo;
        return source;
    }
    // A computed column is evaluated from its expression's root.
    if (link.Expression) {
        source.Computed = link.Expression->Root();
        return source;
    }
    // Otherwise the link is followed into the child it names, passing side on unchanged.
    if (link.SourceAO) return link.SourceAO->ColumnSource(link.SourceFieldNo, side);
    return source;
}

TZDBVariant TZDBAO::GetColumnValue(int32_t column) {
    const TZDBFieldLink& link = FieldLink(column);
    if (link.Hidden)
        throw EZDBException(10312,
                            "Cannot access hidden field: table name = %s, field name = %s, "
                            "display name = %s, FieldNo = %d",
                            {link.TableName, link.FieldName, link.DisplayName, column});
    const TZDBExprColumnSource source = ColumnSource(column);
    if (!source.Row && !source.Computed)
        throw EZDBException(10313, "Invalid field link: table name = %s, FieldNo = %d",
                            {link.TableName, column});
    // Blob fields are read through the cursor, with the row's record set as its buffer, rather
    // than through a cached reader.
    if (source.Row && IsBaseBlobType(source.Field->BaseFieldType)) {
        TZDBCursor* cursor = source.Row->Cursor;
        if (!cursor) throw EZDBException("Nil pointer occured", 10302);
        cursor->SetBuffer(const_cast<uint8_t*>(source.Row->Record));
        return cursor->GetFieldValue(source.FieldNo, 10313);
    }
    // One reader per column is built on first use and kept. The resize keeps readers already made.
    readers_.resize(links_.size());
    auto& reader = readers_[static_cast<size_t>(column)];
    if (!reader) reader = ColumnReader(source);
    return reader->GetValue();
}

void TZDBAO::TakeColumnsOf(TZDBAO& child) {
    // Only the child's visible columns are taken, each named by its output name and linked back to
    // that child column.
    for (int32_t column : child.VisibleColumns()) {
        const TZDBFieldLink& from = child.FieldLink(column);
        TZDBFieldLink link;
        link.FieldName = from.OutputName();
        link.TableName = from.TableName;
        link.TableAlias = from.TableAlias;
        link.TakeTypeOf(from);
        link.SourceAO = &child;
        link.SourceFieldNo = column;
        links_.push_back(std::move(link));
    }
}

void TZDBAO::MakeUniqueColumnNames() {
    std::vector<std::string> used;
    for (int32_t column : VisibleColumns()) {
        TZDBFieldLink& link = links_[static_cast<size_t>(column)];
        // Renames the display name when there is one, else the field name. For example, a, a and
        // an empty name become a, a_1 and a generated "Expr" name not yet used.
        std::string& name = link.DisplayName.empty() ? link.FieldName : link.DisplayName;
        if (name.empty()) {
            name = RandomName("Expr", [&](const std::string& n) { return ContainsName(used, n); });
        } else if (ContainsName(used, name)) {
            const std::string base = name;
            for (int n = 1; ContainsName(used, name); ++n)
                name = base + "_" + std::to_string(n);
        }
        used.push_back(name);
    }
}

void TZDBAO::ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct) {
    std::vector<int32_t> shown;
    for (TZDBSelectListItem& item : items) {
        // A star adds the matching columns except computed ones. A star that matches nothing fails
        // with 30197 as "t.*".
        if (item.Star) {
            const size_t before = shown.size();
            for (int32_t c : FindColumns("*", item.TableName))
                if (!links_[static_cast<size_t>(c)].Expression) shown.push_back(c);
            if (shown.size() == before)
                throw EZDBException(30197, "Field '%s' not found", {item.TableName + ".*"});
        } else if (item.IsExpression) {
            TZDBFieldLink link;
            link.DisplayName = item.Alias;
            // The item's expression is moved into the new link, so the items are consumed. The
            // expression is bound before its data type and size are read.
            link.Expression = std::move(item.Expression);
            ComputedColumnsScope().BindExpression(*link.Expression);
            link.DataType = link.Expression->GetDataType();
            link.Size = link.Expression->GetDataSize();
            // The new column's index is the link count before it is appended.
            shown.push_back(ColumnCount());
            links_.push_back(std::move(link));
        } else {
            TZDBExprColumnSource source;
            std::vector<int32_t> found = FindColumns(item.FieldName, item.TableName);
            if (found.empty())
                throw EZDBException(30197, "Field '%s' not found",
                                    {item.TableName.empty()
                                         ? item.FieldName
                                         : item.TableName + "." + item.FieldName});
            // A plain name takes the first matching column, and an alias becomes that column's
            // display name.
            if (!item.Alias.empty()) links_[static_cast<size_t>(found[0])].DisplayName = item.Alias;
            shown.push_back(found[0]);
        }
    }
    // Every column is hidden, then only the listed ones are shown again.
    for (TZDBFieldLink& link : links_)
        link.Hidden = true;
    for (int32_t c : shown)
        links_[static_cast<size_t>(c)].Hidden = false;
    visible_ = std::move(shown);
    selectListApplied_ = true;
    distinct_ = distinct;
}

void TZDBAO::SetOrderBy(const std::string& names, const std::string& descNames,
                        const std::string& noCaseNames) {
    const std::vector<std::string> desc = SplitNames(descNames);
    const std::vector<std::string> noCase = SplitNames(noCaseNames);
    sortNames_ = SplitNames(names);
    sortDirections_.clear();
    sortCases_.clear();
    // Each sort name is ASC unless it is listed in descNames, and CASE unless it is listed in
    // noCaseNames. For example, "a;b" with "b" gives a ASC and b DESC.
    for (const std::string& name : sortNames_) {
        sortDirections_.push_back(ContainsName(desc, name) ? "DESC" : "ASC");
        sortCases_.push_back(ContainsName(noCase, name) ? "NO_CASE" : "CASE");
    }
}

void TZDBAO::DropSortLists() {
    sortNames_.clear();
    sortDirections_.clear();
    sortCases_.clear();
}

void TZDBAO::SetTopRowCount(int64_t firstRow, int64_t count) {
    // With DISTINCT or sort lists, the row limit is not recorded. A negative first row becomes 1.
    if (distinct_ || HasSortLists()) return;
    rowLimit_ = count;
    firstRow_ = firstRow < 0 ? 1 : firstRow;
}

void TZDBAO::SetIntoTarget(const std::string& tableName, const std::string& databaseName,
                           bool inMemory) {
    intoTable_ = tableName;
    intoDatabase_ = databaseName;
    intoInMemory_ = inMemory;
}

int32_t TZDBAO::SortColumn(const std::string& name) const {
    const std::vector<int32_t> found = FindColumns(name, "");
    // Takes the first match that is shown. Before any select list is applied, any match is
    // accepted.
    for (int32_t c : found)
        if (!links_[static_cast<size_t>(c)].Hidden || !selectListApplied_) return c;
    throw EZDBException(30195, "Column '%s' from ORDER BY clause not found", {name});
}

// --- conditions
// -----------------------------------------------------------------------------------

void TZDBAO::AddCondition(std::unique_ptr<TZDBExpression> condition) {
    // Conditions without a tree are ignored. Later conditions are ANDed into the first.
    if (!condition || !condition->Root()) return;
    if (!condition_) {
        condition_ = std::move(condition);
        return;
    }
    condition_->MergeAnd(*condition);
}

void TZDBAO::BindExpression(TZDBExpression& expression) {
    expression.BindToOperators(*scope_);
}

bool TZDBAO::CanEvaluate(TZDBExpression& expression) const {
    return expression.CanEvaluateOn(*scope_);
}

bool TZDBAO::MayPushInto(const TZDBAO&) const {
    return true;
}

bool TZDBAO::PushCondition(std::unique_ptr<TZDBExpression>& condition) {
    // A missing condition counts as placed. A materialized operator takes none.
    if (!condition || !condition->Root()) return true;
    if (materialized_) return false;
    // Children are tried first, so a condition settles as deep as it can. The unique_ptr is moved
    // only by the operator that takes it.
    for (TZDBAO* child : Children())
        if (MayPushInto(*child) && child->PushCondition(condition)) return true;
    if (!CanEvaluate(*condition)) return false;
    AddCondition(std::move(condition));
    return true;
}

void TZDBAO::CollectLeaves(std::vector<TZDBAOTable*>& leaves) {
    for (TZDBAO* child : Children())
        child->CollectLeaves(leaves);
}

// --- opening
// --------------------------------------------------------------------------------------

void TZDBAO::Open(bool /*materialize*/, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    // The outer operator and cursor are stored first and passed to the children, so outer
    // references resolve at every level.
    outerAO_ = outerAO;
    outerCursor_ = outerCursor;
    for (TZDBAO* child : Children())
        child->Open(false, outerAO, outerCursor);
    // Rows are prepared before computed columns and the condition are bound through this
    // operator's scopes. Materialize runs only after that binding, and sorting after
    // materializing.
    PrepareRows();
    for (TZDBFieldLink& link : links_)
        if (link.Expression) ComputedColumnsScope().BindExpression(*link.Expression);
    if (condition_) BindExpression(*condition_);
    Materialize();
    SortResult();
    // The result table's dataset shows the rows it was filled with.
    resultTable_->First();
}

TZDBAO::TSortTexts TZDBAO::SortTexts() const {
    TSortTexts texts;
    for (size_t i = 0; i < sortNames_.size(); ++i) {
        // After materialization, each sort name is resolved to its result column's output name.
        // Before that, it is used as given.
        const std::string& name =
            materialized_ ? FieldLink(SortColumn(sortNames_[i])).OutputName() : sortNames_[i];
        // For example, names a and b with b descending give Names "a;b" and Desc "b".
        texts.Names += (i ? ";" : "") + name;
        if (sortDirections_[i] == "DESC") texts.Desc += (texts.Desc.empty() ? "" : ";") + name;
        if (sortCases_[i] == "NO_CASE") texts.NoCase += (texts.NoCase.empty() ? "" : ";") + name;
    }
    return texts;
}

void TZDBAO::SortResult() {
    if (sortNames_.empty()) return;
    const TSortTexts texts = SortTexts();
    TZDBTable& table = *resultTable_;
    // Sorting finds or creates an index on the result table for these lists and makes it the
    // table's current index.
    table.SetIndexName(table.FindOrCreateIndex(texts.Names, texts.Desc, texts.NoCase));
}

void TZDBAO::FreeChildren() {
    // The right child is freed before the left.
    right_.reset();
    left_.reset();
}
