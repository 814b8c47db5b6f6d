/*
 * Chooses the index range a scan reads, or the cursor's own order, from the merged conditions. A
 * first pass returns at once for an equal key on a single-record index, or for the only index
 * condition when it is on the cursor's index. Otherwise each single condition, and each lower and
 * upper bound that sit next to each other on one index, is costed in pages. The cheapest cost
 * below RecordCount is then weighed against reading on from the cursor's current record. A default
 * path (IndexID -1) means the cursor's order.
 */
#include "engine/tables/ScanAccessPath.h"

#include <optional>

namespace {

// One condition, or a lower and an upper bound, of one index.
struct TCandidate {
    int32_t First;
    int32_t Second; // -1 for a single condition
};

int32_t IndexConditionCount(const TZDBScanSearchConditionArray& merged) {
    int32_t count = 0;
    for (const TZDBScanSearchCondition& c : merged.Items())
        if (c.IsIndexCondition()) ++count;
    return count;
}

TZDBScanPath PathOf(const TZDBScanSearchConditionArray& merged, const TCandidate& candidate,
                    bool forward, IZDBScanStatistics& statistics) {
    TZDBScanPath path;
    const TZDBScanSearchCondition& first = merged.Item(candidate.First);
    path.IndexID = first.IndexID;
    path.Start = candidate.First;
    if (candidate.Second != -1) {
        // The bound the scan meets first leads.
        const bool firstLeads = first.IsLowerBound() == forward;
        path.Start = firstLeads ? candidate.First : candidate.Second;
        path.End = firstLeads ? candidate.Second : candidate.First;
    }
    const int32_t columns = statistics.ColumnCount(first.IndexID);
    // A KeyFieldCount of 0 counts as the whole key.
    path.SingleRecord = candidate.Second == -1 && first.Operator == soEqual && !first.PartialKey &&
                        (first.KeyFieldCount == 0 || first.KeyFieldCount >= columns) &&
                        statistics.SingleRecordKey(first.IndexID);
    return path;
}

double Cost(const TZDBScanSearchConditionArray& merged, const TCandidate& candidate,
            const TZDBScanCostInputs& inputs, IZDBScanStatistics& statistics) {
    const TZDBScanSearchCondition& first = merged.Item(candidate.First);
    const TZDBScanSearchCondition* second =
        candidate.Second == -1 ? nullptr : &merged.Item(candidate.Second);
    // When first is an upper bound, the other condition, or null, serves as the lower bound.
    const TZDBScanSearchCondition* lower = first.IsUpperBound() ? second : &first;
    const TZDBScanSearchCondition* upper = first.IsUpperBound() ? &first : second;
    const auto n = static_cast<double>(statistics.EstimateRange(first.IndexID, lower, upper));
    const double page = inputs.PageDataSize;
    // For example, n 1000, KeySize 20, ReferenceSize 6 and PageDataSize 4000 give 1000 × 26 / 4000
    // = 6.5 pages.
    const double entries = n * (statistics.KeySize(first.IndexID) + inputs.ReferenceSize) / page;
    const bool reordered = inputs.CursorIndexID != -1 && inputs.CursorIndexID != first.IndexID;
    const int32_t used = candidate.Second == -1 ? 1 : 2;
    // Records must be read when conditions remain beyond the one or two that delimit the range.
    const bool recordsTested = inputs.OtherTests || merged.Count() > used;
    double cost = entries;
    // With RecordSize 200, the example above adds 1000 × 200 / 4000 = 50 pages.
    if (recordsTested || reordered) cost += n * inputs.RecordSize / page;
    if (reordered) cost += entries;
    return cost;
}

double PhysicalCost(const TZDBScanCostInputs& inputs) {
    const auto left = static_cast<double>(inputs.RecordCount - inputs.CurrentPosition);
    // With a cursor index, each remaining record counts as one page read.
    return inputs.CursorIndexID == -1 ? left * inputs.RecordSize / inputs.PageDataSize : left;
}

} // namespace

TZDBScanPath ChooseScanPath(const TZDBScanSearchConditionArray& merged,
                            const TZDBScanCostInputs& inputs, IZDBScanStatistics& statistics) {
    const int32_t indexConditions = IndexConditionCount(merged);
    if (indexConditions == 0) return {};
    for (int32_t i = 0; i < merged.Count(); ++i) {
        const TZDBScanSearchCondition& c = merged.Item(i);
        if (!c.IsIndexCondition() || !statistics.Usable(c.IndexID)) continue;
        const TZDBScanPath path = PathOf(merged, {i, -1}, inputs.Forward, statistics);
        if (path.SingleRecord) return path;
        if (indexConditions == 1 && c.IndexID == inputs.CursorIndexID) return path;
    }
    std::optional<TCandidate> best;
    double bestCost = 0;
    auto consider = [&](const TCandidate& candidate) {
        const double cost = Cost(merged, candidate, inputs, statistics);
        // A range must cost less than RecordCount. On equal costs the earlier candidate stays.
        if (cost < static_cast<double>(inputs.RecordCount) && (!best || cost < bestCost)) {
            best = candidate;
            bestCost = cost;
        }
    };
    for (int32_t i = 0; i < merged.Count(); ++i) {
        const TZDBScanSearchCondition& c = merged.Item(i);
        if (!c.IsIndexCondition() || !statistics.Usable(c.IndexID)) continue;
        consider({i, -1});
        if (i + 1 < merged.Count()) {
            const TZDBScanSearchCondition& next = merged.Item(i + 1);
            if (next.IsIndexCondition() && next.IndexID == c.IndexID &&
                ((c.IsLowerBound() && next.IsUpperBound()) ||
                 (c.IsUpperBound() && next.IsLowerBound())))
                consider({i, i + 1});
        }
    }
    // Only a strictly cheaper physical read gives up the index range.
    if (!best || PhysicalCost(inputs) < bestCost) return {};
    return PathOf(merged, *best, inputs.Forward, statistics);
}
