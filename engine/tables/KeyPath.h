#pragma once
// TZDBKeyPath: a position in a B-tree, from the root down: per level the page, the entry
// position on it and that page's entry count when the path was made. A path stays valid only
// while its tree is unchanged; readers check a position against the page before using it.
#include <array>
#include <cstddef>
#include <cstdint>

struct TZDBKeyPathLevel {
    int32_t PageNo = -1;
    int32_t Position = 0;
    int32_t Count = 0;
};

class TZDBKeyPath {
public:
    static constexpr int32_t MaxLevels = 32;

    void Clear() { levels_ = 0; }
    void Assign(const TZDBKeyPath& source) { *this = source; }
    // A path deeper than MaxLevels can only come from a damaged tree: "Index integrity
    // violated. Circular links. PageNo=%d EntryNo=%d" (20032).
    void Push(int32_t pageNo, int32_t position, int32_t count);
    void Pop();
    int32_t Levels() const { return levels_; }
    bool IsEmpty() const { return levels_ == 0; }
    TZDBKeyPathLevel& Level(int32_t level) { return items_[static_cast<size_t>(level)]; }
    const TZDBKeyPathLevel& Level(int32_t level) const {
        return items_[static_cast<size_t>(level)];
    }
    // The deepest level (the leaf of a complete path).
    TZDBKeyPathLevel& Current() { return Level(levels_ - 1); }
    const TZDBKeyPathLevel& Current() const { return Level(levels_ - 1); }
    int32_t CurrentPageNo() const { return levels_ > 0 ? Current().PageNo : -1; }
    void StepUp() { --Current().Position; }
    void StepDown() { ++Current().Position; }
    // Whether a page already occurs on the path (a link back to it would be a cycle).
    bool Contains(int32_t pageNo) const;

    // Order of two paths of one tree, level by level by position: -1, 0 or 1. Paths of
    // different depth raise "Invalid index key path" (20051), paths that reach different pages
    // through equal positions the same text (20052).
    int Compare(const TZDBKeyPath& other) const;
    // Where the path stands in the tree, 0 <= result < 1, from the entry counts on the path.
    double FractionalPosition() const;
    // A number that grows with the path's order: the sum over the levels of (position + 1) x
    // (entriesPerPage + 1) ^ (levels below). A number that does not fit 64 bits raises "Invalid
    // index key path" (20051).
    int64_t NumericPosition(int32_t entriesPerPage) const;
    // The per-level positions of a numeric position for a tree of `levels` levels; false when
    // the number cannot come from such a tree. Pages and counts are left for the caller.
    bool SetNumericPosition(int64_t position, int32_t entriesPerPage, int32_t levels);

private:
    std::array<TZDBKeyPathLevel, MaxLevels> items_{};
    int32_t levels_ = 0;
};
