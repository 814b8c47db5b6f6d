/*
 * Groups the input's rows, which arrive sorted on the group columns, and produces one output row
 * per group. The constructor resolves the GROUP BY names and asks the input to sort on them. Open
 * then decides whether that sort comes from a leaf's index or is done in memory by
 * TZDBAOSortedRows. ApplySelectList turns every item into an expression and rejects fields outside
 * the group list. PrepareRows builds TGroups once the children are open, and DoFirst, DoNext and
 * DoEof only delegate to it. TGroups resets and accumulates the aggregates of the computed columns
 * and of HAVING, then shows the group's last row so that the output columns read it.
 */
#include "sql/operators/AOGroupBy.h"

#include "engine/base/ZDBException.h"
#include "sql/ExprCompare.h"
#include "sql/ExprNodeField.h"
#include "sql/operators/AOTable.h"
#include "sql/operators/SortedRows.h"

namespace {

bool IsAggregate(const TZDBExprNode& node) {
    // Relies on the aggregate operators lying in one contiguous range of the enum, from eoSum to
    // eoCountAll.
    return node.Operator >= eoSum && node.Operator <= eoCountAll;
}

// A field the expression reads outside its aggregates that is no group column (null: none).
const TZDBExprNodeField* UngroupedField(const TZDBExprNode& node, const TZDBAO& input,
                                        const std::vector<int32_t>& groupColumns) {
    // Anything under an aggregate may read any field, so the whole subtree is skipped.
    if (IsAggregate(node)) return nullptr;
    if (const auto* field = dynamic_cast<const TZDBExprNodeField*>(&node)) {
        // A field is grouped when any column it names is a group column; a name that matches no
        // column falls through and counts as ungrouped.
        for (int32_t column : input.FindColumns(field->FieldName(), field->TableName()))
            for (int32_t group : groupColumns)
                if (column == group) return nullptr;
        return field;
    }
    for (const auto& child : node.Children)
        if (const TZDBExprNodeField* field = UngroupedField(*child, input, groupColumns))
            return field;
    return nullptr;
}

} // namespace

// The groups, one output row each. The input delivers its rows sorted on the group columns;
// each row is accumulated, then the next one is read into a second buffer and its group
// values compared with the group's: when they differ (or the input ends) the group's last row
// is shown again for the output columns, which are computed from it and the aggregates.
class TZDBAOGroupBy::TGroups {
public:
    explicit TGroups(TZDBAOGroupBy& group) : group_(group), input_(*group.Left()) {
        for (int32_t column : group.groupColumns_)
            keys_.push_back(TZDBAO::ColumnReader(input_.ColumnSource(column)));
        for (TZDBFieldLink& link : group.links_)
            if (link.Expression) aggregated_.push_back(link.Expression.get());
        // HAVING's aggregates are reset and accumulated together with the select list's.
        if (group.condition_) aggregated_.push_back(group.condition_.get());
    }

    void First() {
        // A fresh in-memory sort of the input on the group columns is made on every First.
        if (group_.sortInMemory_)
            sorted_ = std::make_unique<TZDBAOSortedRows>(input_, group_.groupColumns_);
        if (sorted_)
            sorted_->First();
        else
            input_.First();
        done_ = false;
        // Without GROUP BY an empty input is still one group: COUNT 0, the rest NULL.
        if (InputEof() && !keys_.empty()) {
            done_ = true;
            return;
        }
        NextGroup();
    }

    void Next() {
        // The previous group ended by showing its last record; this puts the input's row back on
        // the record read after it, which is the first row of the new group.
        if (sorted_)
            sorted_->Show();
        else
            input_.SetNullRow(false);
        if (InputEof()) {
            done_ = true;
            return;
        }
        NextGroup();
    }

    bool Eof() const { return done_; }

private:
    void NextGroup() {
        for (TZDBExpression* expression : aggregated_)
            expression->ResetAggregates();
        // Without GROUP BY on an empty input, the function returns here after the reset, so the
        // single output row carries the reset aggregates.
        if (InputEof()) return;
        // The group's values come from its first row; each later row is compared against them.
        values_.clear();
        for (auto& key : keys_)
            values_.push_back(key->GetValue());
        for (;;) {
            for (TZDBExpression* expression : aggregated_)
                expression->Accumulate();
            // The group's last row stays readable while the next one is compared.
            const uint8_t* last = sorted_ ? input_.OwnRow().Record : input_.KeepPreviousRecord();
            if (sorted_)
                sorted_->Next();
            else
                input_.Next();
            if (InputEof() || !SameGroup()) {
                // The row after the group has already been read, so the kept last record is shown
                // in its place for the output columns.
                input_.ShowRecord(last);
                return;
            }
        }
    }

    bool InputEof() const { return sorted_ ? sorted_->Eof() : input_.Eof(); }

    // The current row's group values equal the group's (with case; NULLs form one group).
    bool SameGroup() {
        for (size_t i = 0; i < keys_.size(); ++i) {
            const TZDBVariant& value = keys_[i]->GetValue();
            // Two NULLs fall in the same group; NULL against a value ends the group.
            if (value.IsNull() || values_[i].IsNull()) {
                if (value.IsNull() != values_[i].IsNull()) return false;
                continue;
            }
            int result;
            try {
                result = CompareExprValues(value, values_[i], false, -1, true);
            } catch (const EZDBException& e) {
                // The error names the group column twice, since both values come from the same
                // column.
                const std::string& name = group_.groupNames_[i];
                throw EZDBException(10340, "Cannot compare values for fields: %s, %s. Error: %s",
                                    {name, name, e.Message()});
            }
            if (result != zcrEqual) return false;
        }
        return true;
    }

    TZDBAOGroupBy& group_;
    TZDBAO& input_;
    std::vector<std::unique_ptr<TZDBExprNode>> keys_;
    std::vector<TZDBVariant> values_;
    std::vector<TZDBExpression*> aggregated_;
    std::unique_ptr<TZDBAOSortedRows> sorted_;
    bool done_ = true;
};

TZDBAOGroupBy::TZDBAOGroupBy(std::unique_ptr<TZDBAO> input,
                             const std::vector<std::string>& groupNames,
                             const TZDBAOContext& context)
    : TZDBAO(context), groupNames_(groupNames) {
    left_ = std::move(input);
    std::string names;
    for (size_t i = 0; i < groupNames_.size(); ++i) {
        // The table name is left empty, so a column of that name in any table matches, and only
        // the first match is used.
        const std::vector<int32_t> found = left_->FindColumns(groupNames_[i], "");
        if (found.empty())
            throw EZDBException(20245,
                                "Invalid field for GROUP BY. Table name = '%s', FieldName = "
                                "'%s', i = %d, FieldExists = %d",
                                {"", groupNames_[i], static_cast<int32_t>(i), 0});
        groupColumns_.push_back(found.front());
        names += (i ? ";" : "") + left_->FieldLink(found.front()).OutputName();
    }
    // With no group columns the input keeps its own order, because the whole input is one group.
    if (!names.empty()) left_->SetOrderBy(names, "", "");
}

TZDBAOGroupBy::~TZDBAOGroupBy() = default;

void TZDBAOGroupBy::ApplySelectList(std::vector<TZDBSelectListItem>& items, bool distinct) {
    std::vector<TZDBSelectListItem> columns;
    for (TZDBSelectListItem& item : items) {
        if (item.Star) {
            // A star is expanded into plain items for the input's non-hidden columns, so each one
            // goes through the group check below; with columns a and b and GROUP BY a, item b
            // raises 20250.
            for (int32_t column : left_->FindColumns("*", item.TableName)) {
                const TZDBFieldLink& link = left_->FieldLink(column);
                if (link.Hidden) continue;
                TZDBSelectListItem plain;
                plain.FieldName = link.OutputName();
                plain.TableName = item.TableName;
                columns.push_back(std::move(plain));
            }
            continue;
        }
        columns.push_back(std::move(item));
    }
    for (TZDBSelectListItem& item : columns) {
        if (!item.IsExpression) {
            // A plain column: a field reference computed from the group's last row.
            auto expression = std::make_unique<TZDBExpression>();
            expression->SetRoot(
                std::make_unique<TZDBExprNodeField>(item.TableName, item.FieldName));
            const std::vector<int32_t> found = left_->FindColumns(item.FieldName, item.TableName);
            const TZDBExprNodeField* ungrouped =
                UngroupedField(*expression->Root(), *left_, groupColumns_);
            if (ungrouped)
                throw EZDBException(
                    20250,
                    "Field is not included in GROUP BY list. Table name = '%s', "
                    "Field name = '%s', FieldNo = %d, Found field name = '%s'",
                    {item.TableName, item.FieldName, found.empty() ? -1 : found.front(),
                     found.empty() ? "" : left_->FieldLink(found.front()).OutputName()});
            // The computed column keeps the field's name when no alias was given.
            if (item.Alias.empty()) item.Alias = item.FieldName;
            item.Expression = std::move(expression);
            item.IsExpression = true;
        } else if (UngroupedField(*item.Expression->Root(), *left_, groupColumns_)) {
            throw EZDBException(20251,
                                "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with "
                                "GROUP BY. Possibly expression is not aggregate, but it uses "
                                "fields not included into group fields",
                                {item.Alias, item.Alias});
        }
    }
    // Every item is an expression item by now, so the base adds only computed columns, which read
    // the input's row through ComputedColumnsScope.
    TZDBAO::ApplySelectList(columns, distinct);
}

void TZDBAOGroupBy::Open(bool materialize, TZDBAO* outerAO, TZDBCursor* outerCursor) {
    auto* leaf = dynamic_cast<TZDBAOTable*>(Left());
    // For example, GROUP BY on a leaf whose index already gives the group order needs no in-memory
    // sort, while a join input or an unindexed sort does.
    sortInMemory_ = !groupColumns_.empty() && !(leaf && leaf->SortServedByIndex());
    // The input then delivers its rows unsorted, and TGroups sorts them in memory on groupColumns_
    // instead.
    if (sortInMemory_) Left()->DropSortLists();
    TZDBAO::Open(materialize, outerAO, outerCursor);
}

void TZDBAOGroupBy::PrepareRows() {
    // Runs after the children are open, so the key readers and the aggregated expressions bind to
    // an opened input.
    groups_ = std::make_unique<TGroups>(*this);
}

void TZDBAOGroupBy::DoFirst() {
    groups_->First();
}

void TZDBAOGroupBy::DoNext() {
    groups_->Next();
}

bool TZDBAOGroupBy::DoEof() {
    return groups_->Eof();
}

int64_t TZDBAOGroupBy::DoGetRecordCount() {
    // The group has no count of its own; its rows are counted from the result table once
    // materialized.
    return 0;
}
