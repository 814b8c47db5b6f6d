// What a dataset without SQL or transactions answers a provider.
#include "DataSetFixture.h"
#include "platform/component/DatabaseError.h"
#include "platform/db/Params.h"
#include "platform/db/ProviderSupport.h"

#include <gtest/gtest.h>

// Runs the same checks once closed and once open; the answers must not depend on the state.
TEST(DataSetProvider, ADatasetWithoutSqlOffersNothingAndRefusesStatements) {
    TMemoryDataSet ds(NumberedSchema());
    ds.SetName("Items");
    AddNumberedRows(ds, 2);
    IProviderSupport& provider = ds;
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        ds.SetActive(open);
        EXPECT_FALSE(provider.PSIsSQLSupported());
        EXPECT_FALSE(provider.PSIsSQLBased());
        EXPECT_EQ(provider.PSGetQuoteChar(), "");
        // A transaction is neither started nor ended, and no error says otherwise.
        provider.PSStartTransaction();
        // Starting a transaction neither throws nor opens one.
        EXPECT_FALSE(provider.PSInTransaction());
        provider.PSEndTransaction(true);
        provider.PSEndTransaction(false);

        TParams params;
        params.CreateParam(ftInteger, "n", ptInput).SetAsInteger(1);
        // A statement with a parameter and an empty statement with no params both fail the same
        // way, prefixed by the dataset name.
        EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                      provider.PSExecuteStatement("DELETE FROM items WHERE n = :n", &params);
                  }),
                  "Items: SQL not supported");
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { provider.PSExecuteStatement("", nullptr); }),
                  "Items: SQL not supported");

        // PSUpdateRecord reports false and leaves the state as it was.
        EXPECT_FALSE(provider.PSUpdateRecord(ukModify, ds));
        EXPECT_EQ(ds.State(), open ? dsBrowse : dsInactive);
    }
    // Neither pass posted anything.
    EXPECT_EQ(ds.posts, 0);
}
