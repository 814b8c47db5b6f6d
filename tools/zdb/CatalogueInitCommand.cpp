// zdb catalogue-init FILE: a new database file holding the catalogue's empty item table.
#include "client/ItemCatalogue.h"
#include "tools/zdb/ZdbArguments.h"
#include "tools/zdb/ZdbCommand.h"

namespace {

int RunCatalogueInit(TZdbArguments& args) {
    const std::string fileName = args.Operand("FILE");
    args.Finish();
    TItemCatalogue::Create(fileName);
    return 0;
}

const TZdbCommandRegistration Registration({
    "catalogue-init",
    "FILE",
    "create a new catalogue database with the empty item table kvitems",
    RunCatalogueInit,
});

} // namespace
