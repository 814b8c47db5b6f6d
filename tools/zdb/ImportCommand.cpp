// zdb import FILE DIR [--password-stdin]: appends every item of DIR/items.csv with its picture
// to the item table, in one transaction, through the catalogue's table component. Every line and
// every picture is checked first; any fault stops the import with nothing added. An encrypted
// file's password comes from the first line of standard input.
#include "client/ItemCatalogue.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbImportPlan.h"
#include "tools/zdb/ZdbOpen.h"
#include "tools/zdb/ZdbPassword.h"
#include "tools/zdb/ZdbProgress.h"

#include <iostream>
#include <memory>

namespace {

int RunImport(TZdbArguments& args) {
    const bool passwordFromStdin = args.Flag("--password-stdin");
    const std::string fileName = args.Operand("FILE");
    const std::string dir = args.Operand("DIR");
    args.Finish();

    const std::vector<TZdbPlannedItem> plan = ZdbPlanImport(dir);
    const TZDBPassword password = ZdbOptionalPassword(passwordFromStdin);
    std::unique_ptr<TItemCatalogue> opened;
    ZdbOpenWaiting([&] {
        opened =
            std::make_unique<TItemCatalogue>(fileName, password.Text(), ZdbOpenOptions().MultiUser);
    });
    TItemCatalogue& catalogue = *opened;
    {
        TZdbProgress progress("importing", static_cast<int64_t>(plan.size()));
        TItemTransaction transaction(catalogue);
        for (const TZdbPlannedItem& planned : plan) {
            TItemRecord record = planned.Item.Record;
            record.Typ = planned.Typ;
            record.HasPicture = !planned.Path.empty();
            if (record.HasPicture) record.Picture = ZdbReadPicture(planned);
            catalogue.Append(record);
            progress.Step();
        }
        transaction.Commit();
    }
    std::cout << "imported " << plan.size() << " items into '" << fileName << "'\n";
    return 0;
}

const TZdbCommandRegistration Registration({
    "import",
    "FILE DIR [--password-stdin]",
    "append the items of DIR/items.csv with their pictures to the item table (all or none)",
    RunImport,
});

} // namespace
