/*
 * Walks each B-tree of one table with the structural checker and records every exception it raises
 * as a problem, tied to the page the checker had reached and a readable tree name. CheckIndex,
 * CheckRecordPageIndex and CheckBlobPageIndex each build the key reference their tree needs and go
 * through CheckTree. CheckTree also appends every page the walk reached, sorted within that tree.
 */
#include "engine/tables/TableTreeCheck.h"

#include "engine/base/ZDBException.h"
#include "engine/tables/BTreeChecker.h"
#include "engine/tables/IndexDef.h"
#include "engine/tables/PageKeyRef.h"
#include "engine/tables/RecordKeyRef.h"

#include <algorithm>

TZDBTableTreeCheck::TZDBTableTreeCheck(TZDBPageManager& pages, int32_t session,
                                       std::string tableName)
    : pageManager_(pages), session_(session), table_(std::move(tableName)) {}

void TZDBTableTreeCheck::CheckTree(TZDBBTreeKeyRef& keyRef, int32_t rootPageNo,
                                   const std::string& structure) {
    TZDBBTreeChecker checker(pageManager_, session_, keyRef, rootPageNo);
    try {
        checker.Check();
    } catch (const EZDBException& e) {
        // A throw ends the walk early, so pages past that point are unknown and the check is
        // marked incomplete.
        problems_.push_back({checker.CurrentPageNo(), structure, e.Message()});
        complete_ = false;
    }
    // Pages are collected even after a failure: those reached before it still belong to this tree.
    std::vector<int32_t> reached(checker.Pages().begin(), checker.Pages().end());
    std::sort(reached.begin(), reached.end());
    for (int32_t pageNo : reached)
        pages_.push_back({pageNo, structure});
}

void TZDBTableTreeCheck::CheckIndex(const TZDBIndexDef& index, const TZDBFieldDefs& fields) {
    const std::string structure = "table '" + table_ + "' index '" + index.Name + "'";
    try {
        TZDBRecordKeyRef keyRef(index, fields);
        CheckTree(keyRef, index.RootPageNo, structure);
    } catch (const EZDBException& e) {
        // The definition itself does not fit the fields: the tree cannot be read.
        problems_.push_back({index.RootPageNo, structure, e.Message()});
        complete_ = false;
    }
}

void TZDBTableTreeCheck::CheckRecordPageIndex(int32_t rootPageNo) {
    TZDBPageKeyRef keyRef;
    CheckTree(keyRef, rootPageNo, "table '" + table_ + "' record page index");
}

void TZDBTableTreeCheck::CheckBlobPageIndex(int32_t rootPageNo) {
    // A root of -1 marks a table without a BLOB page index, so nothing is walked and no pages are
    // added.
    if (rootPageNo == -1) return;
    TZDBPageKeyRef keyRef;
    CheckTree(keyRef, rootPageNo, "table '" + table_ + "' BLOB page index");
}
