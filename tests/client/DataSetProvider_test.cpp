// A dataset as a provider's source on real database files: its answers, provider transactions
// committed and rolled back (what the file holds after reopening), the connection it holds
// meanwhile and gives back on every path, and records offered to OnUpdateRecord.
#include "FakeEngine.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "engine/base/ZDBException.h"
#include "engine/tables/DataTypes.h"
#include "platform/component/DatabaseError.h"
#include "platform/db/Field.h"
#include "platform/db/Params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class DataSetProvider : public ::testing::Test {
protected:
    DataSetProvider() {
        database = new TZDBDatabase(&owner);
        database->SetName("Database");
        database->SetDatabaseName("kvitems");
        database->SetDatabaseFileName(file);
        database->CreateDatabase();
        // Closing the last dataset closes the connection, as in the catalogue.
        database->SetKeepConnection(false);
        table = new TZDBTable(&owner);
        table->SetName("DBTable");
        table->SetDatabaseName("kvitems");
        table->SetTableName("items");
        table->AdvFieldDefs().Add("id").EngineType = aftAutoInc;
        table->AdvFieldDefs().Add("cislo").EngineType = aftInteger;
        table->CreateTable();
    }

    void AppendItems(const std::vector<int32_t>& numbers) {
        for (int32_t cislo : numbers) {
            table->Append();
            table->FieldByName("cislo")->SetAsInteger(cislo);
            table->Post();
        }
    }

    // The numbers the file holds, read through a fresh open of the connection.
    std::vector<int32_t> StoredNumbers() {
        table->Close();
        EXPECT_FALSE(database->Connected());
        table->Open();
        std::vector<int32_t> numbers;
        for (table->First(); !table->Eof(); table->Next())
            numbers.push_back(table->FieldByName("cislo")->AsInteger());
        table->Close();
        return numbers;
    }

    bool HoldsTransactionFlag() const {
        return table->InUse(TZDBDataSetUsage::ProviderTransaction);
    }

    TZDBEngine engine;
    TTestFolder folder;
    std::string file = folder.File("orlivo.zdb");
    TComponent owner;
    TZDBDatabase* database = nullptr;
    TZDBTable* table = nullptr;
    IProviderSupport& Provider() { return *table; }
};

} // namespace

TEST_F(DataSetProvider, AnswersSqlWithGraveAccentsAndTheSessionsTransactionState) {
    EXPECT_TRUE(Provider().PSIsSQLSupported());
    EXPECT_TRUE(Provider().PSIsSQLBased());
    EXPECT_EQ(Provider().PSGetQuoteChar(), "`");
    // No connection held: no transaction, and asking opens nothing.
    EXPECT_FALSE(Provider().PSInTransaction());
    EXPECT_FALSE(database->Connected());

    table->Open();
    EXPECT_FALSE(Provider().PSInTransaction());
    // A transaction the application started on the connection counts as well.
    database->StartTransaction();
    EXPECT_TRUE(Provider().PSInTransaction());
    database->Rollback();
    EXPECT_FALSE(Provider().PSInTransaction());
    Provider().PSStartTransaction();
    EXPECT_TRUE(Provider().PSInTransaction());
    EXPECT_TRUE(database->InTransaction());
    Provider().PSEndTransaction(false);
    EXPECT_FALSE(Provider().PSInTransaction());
}

// Each case appends 7 and 8 inside a provider transaction on top of a file already holding 1, 2
// and 3, then checks what a fresh connection reads back.
TEST_F(DataSetProvider, ATransactionKeepsWhatItCommitsAndDropsWhatItRollsBack) {
    struct TCase {
        const char* Name;
        bool Commit;
        bool CloseTableBeforeEnd; // the connection must stay for the transaction
        std::vector<int32_t> Stored;
    };
    const std::vector<TCase> cases = {
        {"commit", true, false, {1, 2, 3, 7, 8}},
        {"commit after the table closed", true, true, {1, 2, 3, 7, 8}},
        {"rollback", false, false, {1, 2, 3}},
        {"rollback after the table closed", false, true, {1, 2, 3}},
    };
    table->Open();
    AppendItems({1, 2, 3});
    table->Close();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        table->Open();
        Provider().PSStartTransaction();
        AppendItems({7, 8});
        if (c.CloseTableBeforeEnd) {
            table->Close();
            EXPECT_TRUE(database->Connected());
            EXPECT_TRUE(database->InTransaction());
        }
        Provider().PSEndTransaction(c.Commit);
        EXPECT_FALSE(HoldsTransactionFlag());
        // The transaction's end gives back its hold on the connection, so the connection survives
        // only if the open table still holds it; for "commit after the table closed" nothing else
        // holds it and Connected is false.
        EXPECT_EQ(database->Connected(), !c.CloseTableBeforeEnd);
        EXPECT_EQ(StoredNumbers(), c.Stored);
        // Leave the file as it was for the next case.
        if (c.Commit) {
            // Deletes the last two records, which are the 7 and 8 this case appended, so every
            // case starts from {1, 2, 3}.
            table->Open();
            table->Last();
            table->Delete();
            table->Last();
            table->Delete();
            table->Close();
        }
    }
}

// Each failure path must leave no provider flag and no use of the connection behind.
TEST_F(DataSetProvider, AFailedStartOrEndGivesTheConnectionBack) {
    // The application's own transaction: a provider cannot start another.
    database->SetKeepConnection(true);
    database->Open();
    database->StartTransaction();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { Provider().PSStartTransaction(); }),
              "Database: Database already in transaction");
    // The failed start gave back what it took: the table is detached and the connection's use
    // count is 0.
    EXPECT_FALSE(HoldsTransactionFlag());
    EXPECT_EQ(table->Database(), nullptr);
    EXPECT_EQ(database->UseCount(), 0);
    // The provider's failed start leaves the application's transaction running.
    EXPECT_TRUE(database->InTransaction());
    database->Rollback();
    database->SetKeepConnection(false);
    database->Close();

    // Ending a transaction that is not running: the engine refuses.
    for (bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "rollback");
        EXPECT_EQ(MessageOf<EZDBException>([&] { Provider().PSEndTransaction(commit); }),
                  "Database is not in transaction. Cannot perform operation - Native error: "
                  "20229");
        EXPECT_FALSE(HoldsTransactionFlag());
        EXPECT_FALSE(database->Connected());
    }

    // Without a connection name nothing is taken.
    table->SetDatabaseName("");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { Provider().PSStartTransaction(); }),
              "DBTable: DatabaseName property is blank");
    EXPECT_FALSE(HoldsTransactionFlag());
}

// The refused second start must not release the connection the first transaction holds.
TEST_F(DataSetProvider, ASecondStartLeavesTheRunningTransactionItsConnection) {
    table->Open();
    Provider().PSStartTransaction();
    AppendItems({5, 6});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { Provider().PSStartTransaction(); }),
              "Database: Database already in transaction");
    EXPECT_TRUE(HoldsTransactionFlag());
    // Closing the table leaves the connection open, because the running transaction still holds
    // it.
    table->Close();
    ASSERT_TRUE(database->Connected());
    // Committing gives back the last use, so the connection disconnects as soon as the transaction
    // ends.
    Provider().PSEndTransaction(true);
    EXPECT_FALSE(database->Connected());
    // The table started empty, so only the two committed numbers are on file.
    EXPECT_EQ(StoredNumbers(), (std::vector<int32_t>{5, 6}));
}

// Only the answer uaApplied makes PSUpdateRecord report the record as handled; every other answer
// leaves the writing to the provider.
TEST_F(DataSetProvider, UpdateRecordIsHandledOnlyWhenTheHandlerApplied) {
    // A bare table component serves as the delta; it is only passed through to the handler.
    TZDBTable delta;
    // No handler: the provider writes the record itself.
    EXPECT_FALSE(Provider().PSUpdateRecord(ukInsert, delta));

    struct TCase {
        TUpdateKind Kind;
        TUpdateAction Answer;
        bool Handled;
    };
    const std::vector<TCase> cases = {
        {ukModify, uaApplied, true}, {ukInsert, uaApplied, true}, {ukDelete, uaApplied, true},
        {ukModify, uaFail, false},   {ukModify, uaAbort, false},  {ukInsert, uaSkip, false},
        {ukDelete, uaRetry, false},
    };
    for (const TCase& c : cases) {
        // Kind and answer are combined into one number, so a failing case can be picked out of the
        // log.
        SCOPED_TRACE(static_cast<int>(c.Kind) * 10 + static_cast<int>(c.Answer));
        TDataSet* seen = nullptr;
        int kind = -1;
        int incoming = -1;
        // The handler records what it was given and then replaces the action with the case's
        // answer.
        table->OnUpdateRecord = [&](TDataSet& dataSet, TUpdateKind updateKind,
                                    TUpdateAction& updateAction) {
            seen = &dataSet;
            kind = updateKind;
            incoming = updateAction;
            updateAction = c.Answer;
        };
        EXPECT_EQ(Provider().PSUpdateRecord(c.Kind, delta), c.Handled);
        EXPECT_EQ(seen, &delta);
        EXPECT_EQ(kind, c.Kind);
        // The handler is always offered uaFail as the incoming action, whatever the kind.
        EXPECT_EQ(incoming, uaFail);
    }
    // Neither offering records nor calling the handler opens the connection.
    EXPECT_FALSE(database->Connected());
}

TEST_F(DataSetProvider, StatementsAreRefusedWithoutTheQueryComponent) {
    TParams params;
    params.CreateParam(ftInteger, "cislo", ptInput).SetAsInteger(1);
    // The statement is refused both without a parameter list and with one.
    const TParams* const lists[] = {nullptr, &params};
    for (const TParams* given : lists) {
        EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                      Provider().PSExecuteStatement("DELETE FROM `items` WHERE cislo = :cislo",
                                                    given);
                  }),
                  "DBTable: Cannot execute a statement: the query component is not available");
        // The refusal leaves no statement flag on the table and opens no connection.
        EXPECT_FALSE(table->InUse(TZDBDataSetUsage::ProviderStatement));
        EXPECT_FALSE(database->Connected());
    }
}
