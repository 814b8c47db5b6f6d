// What every kind of database data shares: sessions and their ids, and the table data objects
// it owns.
#include "engine/storage/MemoryDatabaseData.h"
#include "engine/storage/TemporaryDatabaseData.h"

#include "PageTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A table data object that records the rollbacks it is asked for.
class TRecordingTable : public IZDBDatabaseTable {
public:
    TRecordingTable(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    const std::string& TableName() const override { return name_; }
    void RollbackSession(int32_t session) override {
        log_.push_back(name_ + " " + std::to_string(session));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

} // namespace

// The factory lambda runs each time the data has to build a table data object, so `made` counts
// how many objects were built. It also checks that the data passed in is the memory database that
// owns the object.
TEST(DatabaseData, TableDataObjectsAreMadeOnceAndFoundIgnoringCase) {
    std::vector<std::string> log;
    int made = 0;
    TZDBMemoryDatabaseData memory([&](TZDBDatabaseData& data, const std::string& name) {
        EXPECT_EQ(data.Name(), "MEMORY");
        ++made;
        return std::make_unique<TRecordingTable>(name, log);
    });
    // The name holds non-ASCII capitals (Ř, Ě), so these lookups show that case is ignored for
    // those letters too, not only for ASCII.
    IZDBDatabaseTable& items = memory.GetTableData("Předměty");
    EXPECT_EQ(&memory.GetTableData("PŘEDMĚTY"), &items);
    EXPECT_EQ(memory.FindTableData("předměty"), &items);
    // FindTableData only looks a name up and gives null for an unknown one; unlike GetTableData,
    // it never creates anything.
    EXPECT_EQ(memory.FindTableData("other"), nullptr);
    memory.GetTableData("other");
    // Two objects were made: one for "Předměty", which both spellings then shared, and one for
    // "other".
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(memory.TableExists("OTHER"));
    std::vector<std::string> names;
    memory.GetTableNames(names);
    // Each name is listed with the spelling it was first created with, not the spelling of a later
    // lookup.
    EXPECT_EQ(names, (std::vector<std::string>{"Předměty", "other"}));

    memory.Rollback(4);
    // Rollback passes the same session id to each table's RollbackSession, in the order the names
    // are listed.
    EXPECT_EQ(log, (std::vector<std::string>{"Předměty 4", "other 4"}));
}

TEST(DatabaseData, WithoutATableLayerNoTableDataCanBeMade) {
    TZDBTemporaryDatabaseData temp;
    // A temporary database has no factory, so the request fails with 20301. TableExists stays
    // false afterwards, so the failed attempt left no entry behind.
    EXPECT_ZDB_ERROR(temp.GetTableData("result"),
                     "Cannot create table data for table 'result'. No table layer is available",
                     20301);
    EXPECT_FALSE(temp.TableExists("result"));
}

TEST(DatabaseData, BuiltInDatabasesHandOutSessionIdsAndObjectIdsAndStay) {
    TZDBMemoryDatabaseData memory;
    TZDBSessionRegistration a, b, c;
    memory.RegisterSession(a);
    memory.RegisterSession(b);
    // Ids are handed out from 0 in the order of registration.
    EXPECT_EQ(a.SessionID, 0);
    EXPECT_EQ(b.SessionID, 1);
    memory.UnregisterSession(a);
    memory.RegisterSession(c);
    // Unregistering `a` freed id 0, and the next registration takes the lowest free id rather than
    // 2.
    EXPECT_EQ(c.SessionID, 0);
    memory.UnregisterSession(b);
    memory.UnregisterSession(c);
    EXPECT_EQ(memory.SessionCount(), 0);
    EXPECT_FALSE(memory.FreeWhenIdle()) << "built-in databases live until the engine ends";
    EXPECT_EQ(memory.NextObjectID(), 1);
    EXPECT_EQ(memory.NextObjectID(), 2);
    // A fresh temporary database starts at 1, even though the memory database has already issued 1
    // and 2.
    EXPECT_EQ(TZDBTemporaryDatabaseData().NextObjectID(), 1) << "each has its own counter";
}
