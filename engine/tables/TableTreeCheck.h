#pragma once
// TZDBTableTreeCheck: checks every B-tree of one table with the structural check of
// TZDBBTreeChecker: each index over the table's fields, the record page index and the BLOB
// page index. Problems are collected, not thrown, each naming the page and the tree, so that a
// checking tool can report them all; the pages each tree reaches are collected too, so that the
// tool can account for every page of the file.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TZDBBTreeKeyRef;
class TZDBFieldDefs;
class TZDBIndexDef;
class TZDBPageManager;

struct TZDBTreeProblem {
    int32_t PageNo;
    std::string Structure; // "table 'kvitems' index 'ix_cislo'"
    std::string Message;
};

class TZDBTableTreeCheck {
public:
    TZDBTableTreeCheck(TZDBPageManager& pages, int32_t session, std::string tableName);

    void CheckIndex(const TZDBIndexDef& index, const TZDBFieldDefs& fields);
    void CheckRecordPageIndex(int32_t rootPageNo);
    // A table without BLOB fields has no BLOB page index (root -1): nothing to check.
    void CheckBlobPageIndex(int32_t rootPageNo);

    // Every page reached, with the tree it belongs to, in page order per tree.
    const std::vector<std::pair<int32_t, std::string>>& Pages() const { return pages_; }
    const std::vector<TZDBTreeProblem>& Problems() const { return problems_; }
    // False when some tree could not be walked to its end (its unreached pages are unknown).
    bool Complete() const { return complete_; }

private:
    void CheckTree(TZDBBTreeKeyRef& keyRef, int32_t rootPageNo, const std::string& structure);

    TZDBPageManager& pageManager_;
    int32_t session_;
    std::string table_;
    std::vector<std::pair<int32_t, std::string>> pages_;
    std::vector<TZDBTreeProblem> problems_;
    bool complete_ = true;
};
