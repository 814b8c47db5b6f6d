// The local cursor in a multi-user database file shared with another process: record and table
// locks around editing, posting and deleting, and conflicts with what the other process wrote.
#include "CursorTestSupport.h"

#include "platform/text/UserLocale.h"

namespace {

// Each test shares one database file between this process and child processes. Items 10 and 20,
// both named "parent", are added up front.
class SharedCursor : public ::testing::Test {
protected:
    // `path` is set from `dir` before `process` is built from it, which needs `dir`, `path` and
    // `process` declared in that order.
    SharedCursor() : path(dir.File("shared.zdb")), process(path) {
        SetUserLocale("cs_CZ");
        process.CreateDatabase();
        session = process.Connect(true);
        TTestCursor creator(*session);
        TItemTableDefs defs;
        creator.cursor.CreateTable(defs.fields, defs.indexes, defs.constraints);
        items = std::make_unique<TTestCursor>(*session);
        items->Open();
        for (int32_t cislo : {10, 20})
            EXPECT_EQ(items->Add(cislo, "parent"), crOK);
    }
    ~SharedCursor() override {
        items.reset();
        session.reset();
        SetUserLocale("");
    }

    // Another process with a cursor of its own on the table, running `body` on it.
    static int
    InChild(const std::string& path, const TChildProcess::TChannel& channel,
            const std::function<int(TTestCursor&, const TChildProcess::TChannel&)>& body) {
        // The child builds its own process object on the same file. Nothing of the parent's
        // session or cursor is used there.
        TCursorProcess other(path);
        auto session = other.Connect(true);
        TTestCursor cursor(*session);
        cursor.Open();
        // Whatever `body` returns becomes the child's result that Wait reports, so each nonzero
        // code marks the step where the child stopped.
        return body(cursor, channel);
    }

    TTestTempDir dir;
    std::string path;
    TCursorProcess process;
    std::unique_ptr<TZDBLocalSession> session;
    std::unique_ptr<TTestCursor> items;
};

} // namespace

TEST_F(SharedCursor, ARecordBeingEditedElsewhereIsLockedThenSeenChanged) {
    TChildProcess child([&](const TChildProcess::TChannel& channel) {
        // Protocol: the child edits 10 and sends 'e', waits for 'g', posts "child" and sends 'p',
        // then blocks until the parent's final message. Returns 2 to 5 name the failed step.
        return InChild(path, channel, [](TTestCursor& c, const TChildProcess::TChannel& ch) {
            if (!c.Find(10)) return 2;
            c.cursor.Edit();
            if (c.cursor.ResultCode() != crOK) return 3;
            ch.Send('e');
            if (ch.Receive() != 'g') return 4;
            c.SetText(fJmeno, "child");
            c.cursor.Post(false);
            if (c.cursor.ResultCode() != crOK) return 5;
            ch.Send('p');
            ch.Receive();
            return 0;
        });
    });
    ASSERT_EQ(child.Channel().Receive(), 'e');

    ASSERT_TRUE(items->Find(10));
    items->cursor.Edit();
    // Both Edit and Delete on the record the child is editing are refused with crRecordLocked.
    EXPECT_EQ(items->cursor.ResultCode(), crRecordLocked);
    EXPECT_EQ(items->cursor.ResultText(), "Record is locked");
    items->cursor.Delete();
    EXPECT_EQ(items->cursor.ResultCode(), crRecordLocked);
    ASSERT_TRUE(items->Find(20));
    items->cursor.Edit();
    EXPECT_EQ(items->cursor.ResultCode(), crOK) << "other records are free";
    items->cursor.Cancel(false);

    // Record 10 is read here, before the child posts, so the buffer holds the old "parent" version
    // that the next Edit compares against.
    ASSERT_TRUE(items->Find(10));
    child.Channel().Send('g');
    ASSERT_EQ(child.Channel().Receive(), 'p');
    items->cursor.Edit();
    // The child's post changed the record after this read, so Edit is refused. The buffer keeps
    // what was read.
    EXPECT_EQ(items->cursor.ResultCode(), crUpdateModified);
    EXPECT_EQ(items->Text(fJmeno), "parent") << "the buffer is given back as it was";

    ASSERT_TRUE(items->Find(10));
    EXPECT_EQ(items->Text(fJmeno), "child");
    items->cursor.Edit();
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    items->SetText(fJmeno, "parent again");
    items->cursor.Post(false);
    EXPECT_EQ(items->cursor.ResultCode(), crOK);
    child.Channel().Send('x');
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(SharedCursor, PostAndDeleteReportATableLockedByAnotherProcess) {
    TChildProcess child([&](const TChildProcess::TChannel& channel) {
        return InChild(path, channel, [](TTestCursor& c, const TChildProcess::TChannel& ch) {
            // The child holds a table read lock until the parent sends its final message.
            if (!c.cursor.LockTable(tlkReadLock, 2, 2, false)) return 2;
            ch.Send('r');
            ch.Receive();
            c.cursor.UnlockTable(tlkReadLock, false);
            return 0;
        });
    });
    ASSERT_EQ(child.Channel().Receive(), 'r');
    // Both the insert and the delete are refused with crTableLocked while the child holds the
    // lock.
    EXPECT_EQ(items->Add(30, "blocked"), crTableLocked);
    EXPECT_EQ(items->cursor.ResultText(), "Table is locked");
    ASSERT_TRUE(items->Find(10));
    items->cursor.Delete();
    EXPECT_EQ(items->cursor.ResultCode(), crTableLocked);
    child.Channel().Send('x');
    EXPECT_EQ(child.Wait(), 0);

    EXPECT_EQ(items->Add(30, "free"), crOK) << "every lock of the refused calls was released";
    ASSERT_TRUE(items->Find(10));
    items->cursor.Delete();
    EXPECT_EQ(items->cursor.ResultCode(), crOK);
    // The order is physical: 10 was deleted and 30 was appended after 20.
    EXPECT_EQ(items->Cislos(), (std::vector<int32_t>{20, 30}));
}

TEST_F(SharedCursor, EditLocksLastUntilPostOrCancelAndNoLonger) {
    ASSERT_TRUE(items->Find(10));
    items->cursor.Edit();
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    // Each call starts a child that tries to edit 10 and waits for it to exit. It gives 0 when the
    // edit succeeds and 7 when it is refused.
    const auto otherTries = [&] {
        return TChildProcess([&](const TChildProcess::TChannel& channel) {
                   return InChild(path, channel,
                                  [](TTestCursor& c, const TChildProcess::TChannel&) {
                                      if (!c.Find(10)) return 2;
                                      c.cursor.Edit();
                                      return c.cursor.ResultCode() == crOK ? 0 : 7;
                                  });
               })
            .Wait();
    };
    // This process still holds the edit on 10, so the child's Edit is refused.
    EXPECT_EQ(otherTries(), 7) << "locked while this process edits";
    items->cursor.Cancel(false);
    EXPECT_EQ(otherTries(), 0) << "free after Cancel";

    ASSERT_TRUE(items->Find(10));
    items->cursor.Edit();
    items->SetText(fJmeno, "posted");
    items->cursor.Post(false);
    ASSERT_EQ(items->cursor.ResultCode(), crOK);
    EXPECT_EQ(otherTries(), 0) << "free after Post";
}
