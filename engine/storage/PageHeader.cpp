/*
 * Writes a new header with the signature, no successor, owner -1 and reserved -1.
 */
#include "engine/storage/PageHeader.h"

#include <cstring>

void TZDBPageHeader::Init() {
    std::memset(p_, 0, Size);
    std::memcpy(p_, "ZDBP", 4);
    SetChangeStamp(0);
    SetPageType(0);
    SetNextPage(-1);
    SetDataCRC(0);
    SetOwnerObjectId(-1);
    zdb::StoreLE<int32_t>(p_ + 26, -1);
}
