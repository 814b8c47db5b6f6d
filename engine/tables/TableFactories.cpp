/*
 * Completes a factory set: each of the memory, temporary and disk factories left empty in the
 * given set is replaced by the table layer's default.
 */
#include "engine/tables/TableFactories.h"

#include "engine/tables/DiskTableData.h"
#include "engine/tables/MemoryTableData.h"
#include "engine/tables/TemporaryTableData.h"

TZDBTableFactories ZDBTableFactories(TZDBTableFactories given) {
    if (!given.Memory) given.Memory = ZDBMemoryTableDataFactory();
    if (!given.Temporary) given.Temporary = ZDBTemporaryTableDataFactory();
    if (!given.Disk) given.Disk = ZDBDiskTableDataFactory();
    return given;
}
