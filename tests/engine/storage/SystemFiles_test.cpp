// The system directory, the table list and the active-sessions file of a new database.
#include "engine/storage/ActiveSessionsFile.h"
#include "engine/storage/SystemDirectory.h"
#include "engine/storage/TableListFile.h"

#include "SystemFilesTestSupport.h"
#include "engine/base/Bytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// This session number is passed to Commit and CancelChanges for the system files' changes.
constexpr int32_t kSystem = TZDBPageManager::SystemSession;

// The fixture gives each test a temp folder and the path of its database file; each test makes the
// file itself.
class SystemFiles : public ::testing::Test {
protected:
    SystemFiles() : path(dir.File("system.zdb")) {}

    TTestTempDir dir;
    std::string path;
};

// A single-user session on the file, for the table list through the database data.
class TableList : public SystemFiles {
protected:
    // Creates the file with the default slots and registers a single-user session on it; tests
    // replace user to reopen the file or to switch to multi-user.
    TableList() {
        CreateDatabaseFile(path);
        user = std::make_unique<TDatabaseUser>(path, false);
    }
    TZDBDiskDatabaseData& Data() { return user->data; }
    // The start pages are derived from the id: id 1 gives 11, 21 and 31, as the FindTable check
    // below expects.
    void Add(const std::string& name, int32_t id) {
        Data().AddTable(name, id, 10 + id, 20 + id, 30 + id);
    }
    std::vector<std::string> Names() {
        // Seeded with an entry, so the expectations also show that GetTableNames replaces what the
        // vector held.
        std::vector<std::string> names{"left over"};
        Data().GetTableNames(names);
        return names;
    }

    std::unique_ptr<TDatabaseUser> user;
};

} // namespace

TEST_F(SystemFiles, CreatingADatabaseWritesItsSystemFilesAndClosesIt) {
    // Seven connection slots, which are read back below from the sessions file.
    CreateDatabaseFile(path, 7);
    // Pages 0 to 4 of a new file and the type each must carry.
    const std::vector<std::pair<int32_t, uint16_t>> pages = {{0, ptPFS},
                                                             {1, ptEAM},
                                                             {2, ptFileSystemDirectory},
                                                             {3, ptActiveSessionList},
                                                             {4, ptTableList}};
    for (const auto& [pageNo, type] : pages) {
        // The page type is the little-endian 16-bit value at byte 8 of the page header.
        const std::vector<uint8_t> header = ReadFileBytes(path, PageStart(pageNo, 4096), 10);
        EXPECT_EQ(zdb::LoadLE<uint16_t>(header.data() + 8), type) << "page " << pageNo;
    }
    // Directory: the sessions file (kind 2) first, then the table list (kind 1).
    const std::vector<uint8_t> directory = ReadFileBytes(path, PageStart(2, 4096) + 40, 20);
    EXPECT_EQ(directory, (std::vector<uint8_t>{10, 10, 0, 0, 0, 10, 0, 0, 0, 0, //
                                               2,  3,  0, 0, 0, 1,  4, 0, 0, 0}));
    // Sessions file: 7 slot bytes; table list: empty.
    EXPECT_EQ(ReadFileInt32(path, PageStart(3, 4096) + 41), 7);
    EXPECT_EQ(ReadFileInt32(path, PageStart(4, 4096) + 41), 0);
    // Nothing holds the file any more: it can be opened for this process alone.
    TOSFile alone;
    EXPECT_EQ(alone.Open(path, TOSAccess::ReadWrite, TOSShare::None), 0);
}

TEST_F(SystemFiles, TheDirectoryFindsItsFilesAndMustStartAtPageTwo) {
    CreateDatabaseFile(path);
    TDatabaseUser user(path, false);
    TZDBSystemDirectory directory(user.data.PageManager());
    directory.Open();
    // Find returns the start page of each kind's file, or -1 for an unknown kind.
    EXPECT_EQ(directory.Find(sfkActiveSessions), 3);
    EXPECT_EQ(directory.Find(sfkTableList), 4);
    EXPECT_EQ(directory.Find(9), -1);

    // A directory on a database whose page 2 is taken already.
    TZDBSystemDirectory second(user.data.PageManager());
    // Pages 0 to 4 are in use, so the new directory gets page 5 instead of the required page 2,
    // and Create throws 30392.
    EXPECT_ZDB_ERROR(second.Create(),
                     "Error Creating SystemDirectory. SystemDirectoryPageNo=5. Real PageNo=2.",
                     30392);
    // Discards the system session's pending changes left by the failed Create.
    user.data.PageManager().CancelChanges(kSystem);
}

TEST_F(SystemFiles, DamagedDirectoriesAreReportedWhenTheDatabaseOpens) {
    CreateDatabaseFile(path);
    // A copy of the whole undamaged file, written back before each case so each damage is tried
    // alone.
    const std::vector<uint8_t> intact = ReadFileBytes(path, 0, static_cast<size_t>(FileSize(path)));
    // The directory's internal header, then its entries {kind, start page} at +10 and +15.
    const int64_t header = PageStart(2, 4096) + 40;
    struct TCase {
        const char* message;
        int32_t code;
        std::function<void()> damage;
    };
    // Each case damages one thing: the sizes at +1 and +5 are set to 9, the second entry's kind
    // byte is set to 3 so kind 1 is unlisted, or the first entry's start page at +11 is pointed at
    // page 4, whose type is not the one wanted.
    const std::vector<TCase> cases = {
        {"Invalid system directory size. FileSize=9", 30456,
         [&] {
             WriteFileInt32(path, header + 1, 9);
             WriteFileInt32(path, header + 5, 9);
         }},
        {"System file not found in the system directory. Kind=1", 30459,
         [&] { WriteFileBytes(path, header + 15, {3}); }},
        {"Invalid PageType found: 6 but wanted: 5", 20155,
         [&] { WriteFileInt32(path, header + 11, 4); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFileBytes(path, 0, intact);
        c.damage();
        // A data object of its own, so each case opens the file anew; registering is what opens
        // it, and a failed open must leave it closed.
        TZDBDiskDatabaseData data(path, false, kDefaultSlots, {}, 4096, 8);
        TZDBSessionRegistration registration;
        EXPECT_ZDB_ERROR(data.RegisterSession(registration), c.message, c.code);
        EXPECT_FALSE(data.IsOpen());
    }
}

TEST_F(TableList, NamesMatchRegardlessOfLetterCase) {
    Add("ITEMS", 1);
    // The lookup ignores case, but the entry keeps the name as it was added.
    const TZDBTableListEntry entry = Data().FindTable("Items");
    EXPECT_EQ(entry.Name, "ITEMS");
    EXPECT_EQ(entry.ObjectID, 1);
    EXPECT_EQ(entry.MetaDataStart, 11);
    EXPECT_EQ(entry.MostUpdatedStart, 21);
    EXPECT_EQ(entry.LockFileStart, 31);
    EXPECT_TRUE(Data().TableExists("items"));
    EXPECT_FALSE(Data().TableExists("item"));
    // A name that differs only in case counts as existing.
    EXPECT_ZDB_ERROR(Add("items", 2), "Cannot create table. Table 'items' already exists", 30395);
}

TEST_F(TableList, MissingTablesAreReportedByEachOperation) {
    Add("kvitems", 1);
    // Each operation reports a missing table with its own native code.
    EXPECT_ZDB_ERROR(Data().FindTable("other"), "Table 'other' not exists.", 30396);
    EXPECT_ZDB_ERROR(Data().DeleteTable("other"), "Table 'other' not exists.", 30405);
    EXPECT_ZDB_ERROR(Data().RenameTable("other", "x"), "Table 'other' not exists.", 30397);
}

TEST_F(TableList, ChangesKeepTheOrderAndSurviveReopening) {
    Add("first", 1);
    Add("second", 2);
    Add("third", 3);
    Data().DeleteTable("SECOND");
    Data().RenameTable("third", "Třetí předmět");
    Data().Commit(kSystem, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "Třetí předmět"}));

    user.reset();
    // A new user opens the file afresh, so these names come from disk.
    user = std::make_unique<TDatabaseUser>(path, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "Třetí předmět"}));
    // Only ASCII letters changed case here, so this still matches.
    EXPECT_EQ(Data().FindTable("TřETí PřEDMěT").ObjectID, 3);
    EXPECT_FALSE(Data().TableExists("TŘETÍ PŘEDMĚT")) << "letters beyond ASCII compare as they are";
}

TEST_F(TableList, LongNamesAreCutAndForeignScriptsRefused) {
    // Only the first 255 of the 300 letters are stored, and they are found again regardless of
    // case.
    Add(std::string(300, 'n'), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{std::string(255, 'n')});
    EXPECT_EQ(Data().FindTable(std::string(255, 'N')).ObjectID, 1);
    EXPECT_ZDB_ERROR(Add("表", 2), "Table name '表' cannot be stored in the database code page",
                     30457);
}

TEST_F(TableList, TablesAddedByAnotherProcessAreSeenAndKept) {
    user.reset();
    // Reopened as multi-user so a child process can register on the file at the same time.
    user = std::make_unique<TDatabaseUser>(path, true);
    Add("mine", 1);
    Data().Commit(kSystem, false);
    const int status = RunChild([&] {
        // The child builds its own user, since inherited handles would share this process's byte
        // locks.
        TDatabaseUser other(path, true);
        other.data.AddTable("theirs", 2, 0, 0, 0);
        other.data.Commit(kSystem, false);
        return 0;
    });
    ASSERT_EQ(status, 0);
    // Adding after the child's commit must keep the child's entry: all three names appear in
    // commit order.
    Add("again", 3);
    Data().Commit(kSystem, false);
    EXPECT_EQ(Names(), (std::vector<std::string>{"mine", "theirs", "again"}));
}

TEST_F(TableList, AClosedDatabaseHasNoTableList) {
    // Never registered, so the file is not open and each call throws "Pointer is nil". The two
    // lookups share 20129, while delete and rename use 20130 and 20131.
    TZDBDiskDatabaseData closed(path, false, kDefaultSlots, {}, 4096, 8);
    std::vector<std::string> names;
    EXPECT_ZDB_ERROR(closed.GetTableNames(names), "Pointer is nil", 20129);
    EXPECT_ZDB_ERROR(closed.FindTable("x"), "Pointer is nil", 20129);
    EXPECT_ZDB_ERROR(closed.DeleteTable("x"), "Pointer is nil", 20130);
    EXPECT_ZDB_ERROR(closed.RenameTable("x", "y"), "Pointer is nil", 20131);
}
