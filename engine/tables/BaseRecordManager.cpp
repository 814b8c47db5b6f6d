/*
 * Default record identifier order, plus a one-record read served through the kind's own GetRecord.
 */
#include "engine/tables/BaseRecordManager.h"

int TZDBBaseRecordManager::CompareRecordIDs(const TZDBRecordID& a, const TZDBRecordID& b) const {
    return ::CompareRecordIDs(a, b);
}

bool TZDBBaseRecordManager::ReadRecord(int32_t session, const TZDBRecordID& id, uint8_t* record) {
    TZDBGetRecordRequest request;
    request.Mode = grmCurrent;
    request.RecordID = id;
    request.Buffer = record;
    GetRecord(session, request);
    // Any result other than grrFound reads as absent.
    return request.Result == grrFound;
}
