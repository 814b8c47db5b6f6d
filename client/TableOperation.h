#pragma once
// TZDBTableOperation: holds one usage flag of a dataset (and with it the connection) for the
// length of an operation, and clears it again on every path, unless it was set before.
#include "client/DataSet.h"

class TZDBTableOperation {
public:
    TZDBTableOperation(TZDBDataSet& dataSet, TZDBDataSetUsage usage)
        : dataSet_(dataSet), usage_(usage), owned_(!dataSet.InUse(usage)) {
        dataSet_.SetUsage(usage_, true);
    }
    ~TZDBTableOperation() {
        if (!owned_) return;
        try {
            dataSet_.SetUsage(usage_, false);
        } catch (...) {
            // Giving the connection back cannot be reported from a scope end.
        }
    }
    TZDBTableOperation(const TZDBTableOperation&) = delete;
    TZDBTableOperation& operator=(const TZDBTableOperation&) = delete;

private:
    TZDBDataSet& dataSet_;
    TZDBDataSetUsage usage_;
    bool owned_;
};
