/*
 * Intersects the index conditions of a scan, one index at a time, in the order the indexes first
 * appear. Each condition is folded into its index's group by Combine, which decides for a pair
 * whether the group's condition stays, the new one replaces it, both stay, they become one equal
 * condition, or they contradict. Each group is written to `merged` in turn, followed by the
 * non-index conditions in their original order. The first contradiction returns false and leaves
 * `merged` partly filled.
 */
#include "engine/tables/ScanConditionMerge.h"

#include "engine/tables/ScanKeyCompare.h"

#include <algorithm>

namespace {

enum class TCombination { Contradiction, KeepBoth, KeepFirst, KeepSecond, BecomeEqual };

// A strict bound excludes its own key.
bool Strict(TZDBSearchOperator op) {
    return op == soGreater || op == soLess;
}

// How exact an equal condition is: more key fields first, then a whole value before a prefix.
bool MoreExact(const TZDBScanSearchCondition& a, int32_t countA, const TZDBScanSearchCondition& b,
               int32_t countB) {
    if (countA != countB) return countA > countB;
    // With equal counts, a whole value beats a prefix; when both or neither are prefixes, neither
    // is more exact.
    return !a.PartialKey && b.PartialKey;
}

// Whether an equal key that compares `r` to a bound's key satisfies the bound.
bool EqualSatisfies(int r, TZDBSearchOperator bound) {
    switch (bound) {
    case soLess:
        return r < 0;
    case soLessOrEqual:
        return r <= 0;
    case soGreater:
        return r > 0;
    default:
        // Any other operator is treated as an inclusive lower bound.
        return r >= 0;
    }
}

TCombination Combine(const TZDBScanSearchCondition& a, const TZDBScanSearchCondition& b,
                     TZDBScanKeyCompare& keys) {
    const int32_t countA = keys.KeyFieldCount(a);
    const int32_t countB = keys.KeyFieldCount(b);
    const int32_t count = std::min(countA, countB);
    // A repeated condition adds nothing.
    if (a.Operator == b.Operator && countA == countB && a.PartialKey == b.PartialKey &&
        keys.CompareConditions(a, b, count) == 0 && keys.PrefixLength(a) == keys.PrefixLength(b))
        return TCombination::KeepFirst;
    const bool equalA = a.Operator == soEqual;
    const bool equalB = b.Operator == soEqual;
    if (equalA && equalB) {
        // For example, x = 1 and x = 2 leave nothing.
        if (keys.CompareConditions(a, b, count) != 0) return TCombination::Contradiction;
        if (MoreExact(a, countA, b, countB)) return TCombination::KeepFirst;
        if (MoreExact(b, countB, a, countA)) return TCombination::KeepSecond;
        // Two prefixes that agree: the longer one says more.
        return keys.PrefixLength(a) >= keys.PrefixLength(b) ? TCombination::KeepFirst
                                                            : TCombination::KeepSecond;
    }
    if (equalA || equalB) {
        const TZDBScanSearchCondition& equal = equalA ? a : b;
        const TZDBScanSearchCondition& bound = equalA ? b : a;
        const int32_t equalCount = equalA ? countA : countB;
        const int32_t boundCount = equalA ? countB : countA;
        // A prefix does not pin its value, and a bound over more columns is not decided by it.
        if (boundCount > equalCount || equal.PartialKey || bound.PartialKey)
            return TCombination::KeepBoth;
        // For example, x = 5 with x < 5 compares 0 and fails soLess, so nothing is left; with x <=
        // 5 the equal condition is kept.
        if (!EqualSatisfies(keys.CompareConditions(equal, bound, count), bound.Operator))
            return TCombination::Contradiction;
        return equalA ? TCombination::KeepFirst : TCombination::KeepSecond;
    }
    if (countA != countB || a.PartialKey || b.PartialKey) return TCombination::KeepBoth;
    const int r = keys.CompareConditions(a, b, count);
    if (a.IsLowerBound() == b.IsLowerBound()) {
        const bool lower = a.IsLowerBound();
        if (r == 0)
            return Strict(a.Operator) || !Strict(b.Operator) ? TCombination::KeepFirst
                                                             : TCombination::KeepSecond;
        // For two lower bounds the larger key wins: x > 3 and x >= 5 give r < 0, so the second is
        // kept.
        return (r > 0) == lower ? TCombination::KeepFirst : TCombination::KeepSecond;
    }
    const TZDBScanSearchCondition& lower = a.IsLowerBound() ? a : b;
    const TZDBScanSearchCondition& upper = a.IsLowerBound() ? b : a;
    const int order = a.IsLowerBound() ? r : -r; // lower's key against upper's
    if (order > 0) return TCombination::Contradiction;
    if (order == 0) {
        if (Strict(lower.Operator) || Strict(upper.Operator)) return TCombination::Contradiction;
        // For example, x >= 5 and x <= 5 become x = 5.
        return TCombination::BecomeEqual;
    }
    return TCombination::KeepBoth;
}

// Adds a condition to the conditions already kept for its index, combining it with each.
bool AddToIndexGroup(std::vector<TZDBScanSearchCondition>& group, TZDBScanSearchCondition candidate,
                     TZDBScanKeyCompare& keys) {
    // The index advances only on KeepBoth, because erasing shifts the next kept condition into
    // slot i.
    for (size_t i = 0; i < group.size();) {
        switch (Combine(group[i], candidate, keys)) {
        case TCombination::Contradiction:
            return false;
        case TCombination::KeepFirst:
            // The candidate adds nothing, so the group stays as it is.
            return true;
        case TCombination::KeepBoth:
            ++i;
            break;
        case TCombination::BecomeEqual:
            // The candidate becomes an equal condition, then replaces the bound it met like
            // KeepSecond.
            candidate.Operator = soEqual;
            [[fallthrough]];
        case TCombination::KeepSecond:
            // The candidate takes the kept condition's place and meets the others in turn.
            group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    group.push_back(std::move(candidate));
    return true;
}

} // namespace

bool MergeScanConditions(const TZDBScanSearchConditionArray& conditions, TZDBScanKeyCompare& keys,
                         TZDBScanSearchConditionArray& merged) {
    // The output is cleared even when a contradiction is found later.
    merged.Clear();
    std::vector<int32_t> indexIDs;
    for (const TZDBScanSearchCondition& c : conditions.Items())
        if (c.IsIndexCondition() &&
            std::find(indexIDs.begin(), indexIDs.end(), c.IndexID) == indexIDs.end())
            indexIDs.push_back(c.IndexID);
    for (int32_t indexID : indexIDs) {
        std::vector<TZDBScanSearchCondition> group;
        for (const TZDBScanSearchCondition& c : conditions.Items())
            if (c.IsIndexCondition() && c.IndexID == indexID && !AddToIndexGroup(group, c, keys))
                return false;
        for (const TZDBScanSearchCondition& c : group)
            merged.AddIndexCondition(c);
    }
    for (const TZDBScanSearchCondition& c : conditions.Items())
        if (!c.IsIndexCondition()) merged.AddIndexCondition(c);
    return true;
}
