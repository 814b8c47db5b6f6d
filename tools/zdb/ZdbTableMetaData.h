#pragma once
// A table's metadata and state as zdb reads them. The content of the metadata file (after
// decompression) holds the field, index and constraint lists, then the root pages of the record
// page index and the BLOB page index (4 bytes each). The state file holds the autoincrement
// values (a 32-bit count of fields, a 64-bit value each), the change counter and the record
// count (4 bytes each).
#include "engine/tables/FieldDefs.h"
#include "engine/tables/IndexDefs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TZdbTableMetaData {
    TZDBFieldDefs Fields; // with their record layout
    TZDBIndexDefs Indexes;
    int32_t RecordPageIndexRoot = -1;
    int32_t BlobPageIndexRoot = -1;
};

// False with the reason in `problem` when the content is not of that form.
bool ZdbReadTableMetaData(const std::vector<uint8_t>& content, TZdbTableMetaData& metaData,
                          std::string& problem);

// The record count of a state file of `fieldCount` fields (its low 32 bits), or nothing when the
// content is not of that form.
std::optional<int64_t> ZdbStateRecordCount(const std::vector<uint8_t>& state, int32_t fieldCount);
