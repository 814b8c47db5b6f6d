// The table component's own checks, made before the engine is asked, over the in-memory cursor.
#include "DataSetFakeCursor.h"
#include "client/Database.h"
#include "client/Engine.h"
#include "client/Table.h"
#include "platform/component/DatabaseError.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"

#include <gtest/gtest.h>

namespace {

class TableChecks : public ::testing::Test, protected TFakeTablesEngine {
protected:
    TableChecks() {
        // The fake table items has only id and jmeno, which the tests below run against.
        TFakeTable& items = tables["items"];
        items.AddField("id", aftAutoInc);
        items.AddField("jmeno", aftString, 20);
    }
};

} // namespace

TEST_F(TableChecks, CreateTableRefusesBadDefinitionsBeforeTheEngine) {
    struct Case {
        const char* name;
        std::function<void(TZDBAdvFieldDefs&)> define;
        std::string message;
    };
    // Each case is rejected before the engine is asked.
    const std::vector<Case> cases = {
        {"field without a name",
         [](TZDBAdvFieldDefs& f) {
             f.Add("a").ClientType = ftInteger;
             f.Add("").ClientType = ftInteger;
         },
         "Missing field name. FieldNo=2, table 'items' - Native error: 30499"},
        {"text of no length", [](TZDBAdvFieldDefs& f) { f.Add("jmeno").ClientType = ftString; },
         "Cannot create table 'items' with field: jmeno STRING(0) - Native error: 30453"},
        {"bytes of negative length",
         [](TZDBAdvFieldDefs& f) {
             TZDBAdvFieldDef& d = f.Add("b");
             d.EngineType = aftBytes;
             d.Size = -1;
         },
         "Cannot create table 'items' with field: b BYTES(-1) - Native error: 30453"},
        {"compression level out of range",
         [](TZDBAdvFieldDefs& f) {
             TZDBAdvFieldDef& d = f.Add("obrazek");
             d.ClientType = ftGraphic;
             d.BlobCompressionAlgorithm = 1;
             d.BlobCompressionLevel = 10;
         },
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'obrazek'. Cannot "
         "create table 'items' - Native error: 20257"},
        {"client type without an engine type",
         [](TZDBAdvFieldDefs& f) { f.Add("x").ClientType = ftADT; },
         "Unknown DataType: '26' - Native error: 30289"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty definitions, so no field from the case before is left over.
        table->AdvFieldDefs().Clear();
        c.define(table->AdvFieldDefs());
        EXPECT_EQ(MessageOf<EZDBException>([&] { table->CreateTable(); }), c.message);
    }
}

TEST_F(TableChecks, StructureChangesAreRefusedInsideATransaction) {
    // Each structure change below is refused with its own code while the transaction is open.
    database->Open();
    database->StartTransaction();
    table->AdvFieldDefs().Add("id").ClientType = ftAutoInc;
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->CreateTable(); }),
              "Cannot perform 'CreateTable' operation on a database in transaction - Native "
              "error: 20182");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->DeleteTable(); }),
              "Cannot perform 'DeleteTable' operation on a database in transaction - Native "
              "error: 20183");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->RenameTable("x"); }),
              "Cannot perform 'RenameTable' operation on a database in transaction - Native "
              "error: 20181");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->AddIndex("i", "id", 0); }),
              "Cannot perform 'AddIndex' operation on a database in transaction - Native error: "
              "20175");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->DeleteIndex("i"); }),
              "Cannot perform 'DeleteIndex' operation on a database in transaction - Native "
              "error: 20177");
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->RenameField("a", "b"); }),
              "Cannot perform 'RenameField' operation on a database in transaction - Native "
              "error: 20179");
    // Rollback ends the transaction the refused calls were made in.
    database->Rollback();
}

TEST_F(TableChecks, AddIndexNeedsANameAndFields) {
    // A name of only a blank counts as invalid.
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->AddIndex(" ", "id", 0); }),
              "Invalid index name ' ' - Native error: 20046");
    // An empty field list is refused as an index field that cannot be found.
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->AddIndex("i", "", 0); }),
              "Cannot find index field '' - Native error: 20047");
}

TEST_F(TableChecks, CopyIntoItselfIsRefusedOrReported) {
    std::string errors;
    // "ITEMS" still counts as the table itself, unlike RenameTable, which accepts a case-only
    // change.
    EXPECT_EQ(MessageOf<EZDBException>([&] { table->CopyTable("ITEMS", errors); }),
              "Cannot copy table 'kvitems.items' into it self - Native error: 30447");
    // The refused copy leaves the table closed.
    EXPECT_FALSE(table->Active());
    // With the last flag set the same refusal is returned as false and appended to errors with a
    // line break.
    EXPECT_FALSE(table->CopyTable("items", errors, 0, 100, true, false, true));
    EXPECT_EQ(errors, "Cannot copy table 'kvitems.items' into it self - Native error: 30447\r\n");
}

TEST_F(TableChecks, MasterSourceMayNotLeadBackToTheTable) {
    TDataSource own(&owner);
    own.SetDataSet(table);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { table->SetMasterSource(&own); }),
              "DBTable: Circular datalinks are not allowed");
    // The refused link leaves no master source set.
    EXPECT_EQ(table->MasterSource(), nullptr);
}

TEST_F(TableChecks, TemporaryTablesLiveInTheTempDatabase) {
    table->SetTemporary(true);
    // Marking the table temporary moves it to the TEMP database without making it an in-memory
    // table.
    EXPECT_EQ(table->DatabaseName(), "TEMP");
    EXPECT_FALSE(table->InMemory());
}
