#pragma once
// A dataset of numbered rows (n, name) with every event written to a log, for the navigation,
// editing and link tests.
#include "MemoryDataSet.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

inline std::vector<TMemoryFieldDef> NumberedSchema(bool nameRequired = false) {
    return {{"n", ftInteger, 0, false}, {"name", ftString, 10, nameRequired}};
}

// Rows n = 1..count named "r1".."rN".
inline void AddNumberedRows(TMemoryDataSet& ds, int count) {
    for (int32_t n = 1; n <= count; ++n) {
        char name[11] = {};
        std::string text = "r" + std::to_string(n);
        std::copy(text.begin(), text.end(), name);
        ds.AddRow({&n, name});
    }
}

// Everything an exception of type E says, or "" when the call did not throw one.
template <typename E = std::exception, typename F> std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

class EventLog {
public:
    void Attach(TDataSet& ds) {
        auto hook = [this](const char* name) {
            return [this, name](TDataSet&) { entries.push_back(name); };
        };
        ds.BeforeOpen = hook("BeforeOpen");
        ds.AfterOpen = hook("AfterOpen");
        ds.BeforeClose = hook("BeforeClose");
        ds.AfterClose = hook("AfterClose");
        ds.BeforeInsert = hook("BeforeInsert");
        ds.AfterInsert = hook("AfterInsert");
        ds.BeforeEdit = hook("BeforeEdit");
        ds.AfterEdit = hook("AfterEdit");
        ds.BeforePost = hook("BeforePost");
        ds.AfterPost = hook("AfterPost");
        ds.BeforeCancel = hook("BeforeCancel");
        ds.AfterCancel = hook("AfterCancel");
        ds.BeforeDelete = hook("BeforeDelete");
        ds.AfterDelete = hook("AfterDelete");
        ds.BeforeScroll = hook("BeforeScroll");
        ds.AfterScroll = hook("AfterScroll");
    }
    // The entries since the last call.
    std::vector<std::string> Take() { return std::exchange(entries, {}); }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(entries.begin(), entries.end(), name));
    }

    std::vector<std::string> entries;
};

class NumberedDataSetTest : public ::testing::Test {
protected:
    EventLog log;
    TMemoryDataSet ds{NumberedSchema()};

    void SetUp() override {
        ds.SetName("Query");
        log.Attach(ds);
    }
    int N() { return ds.FieldByName("n")->AsInteger(); }
};
