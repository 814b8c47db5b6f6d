// zdb import FILE DIR: appends every item of DIR/items.csv with its picture to the item table,
// in one transaction. Every line and every picture is checked first; any fault stops the
// import with nothing added.
#include "client/ItemCatalogue.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"
#include "tools/zdb/ZdbImportPlan.h"
#include "tools/zdb/ZdbProgress.h"

#include <iostream>

namespace {

int RunImport(TZdbArguments& args) {
    const std::string fileName = args.Operand("FILE");
    const std::string dir = args.Operand("DIR");
    args.Finish();

    const std::vector<TZdbPlannedItem> plan = ZdbPlanImport(dir);
    TItemCatalogue catalogue(fileName);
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
    "FILE DIR",
    "append the items of DIR/items.csv with their pictures to the item table (all or none)",
    RunImport,
});

} // namespace
