/*
 * Parses a table's decompressed metadata bytes and checks the form of its state bytes.
 */
#include "tools/zdb/ZdbTableMetaData.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBMemoryStream.h"
#include "engine/tables/ConstraintDefs.h"

bool ZdbReadTableMetaData(const std::vector<uint8_t>& content, TZdbTableMetaData& metaData,
                          std::string& problem) {
    // The lists are read in stream order, and field offsets are worked out right after the fields
    // load. The constraints are read only to move past them. Engine errors become false with their
    // message; other exceptions pass on.
    try {
        TZDBMemoryStream stream;
        stream.Write(content.data(), static_cast<int32_t>(content.size()));
        stream.SetPosition(0);
        metaData.Fields.LoadFromStream(stream);
        metaData.Fields.CalculateOffsets();
        metaData.Indexes.LoadFromStream(stream);
        TZDBConstraintDefs constraints;
        constraints.LoadFromStream(stream);
        uint8_t bytes[8];
        // Fewer than 8 bytes left after the lists gives false.
        if (stream.Read(bytes, sizeof bytes) != sizeof bytes) {
            problem = "ends before the page index roots";
            return false;
        }
        metaData.RecordPageIndexRoot = zdb::LoadLE<int32_t>(bytes);
        metaData.BlobPageIndexRoot = zdb::LoadLE<int32_t>(bytes + 4);
        return true;
    } catch (const EZDBException& e) {
        problem = e.Message();
        return false;
    }
}

std::optional<int64_t> ZdbStateRecordCount(const std::vector<uint8_t>& state, int32_t fieldCount) {
    if (fieldCount < 0) return std::nullopt;
    // For fieldCount 2: 4 + 16 + 8 = 28 bytes, the first 4 must read 2, and the record count is
    // read from bytes 24 to 27.
    const size_t expected = 4 + 8 * static_cast<size_t>(fieldCount) + 8;
    if (state.size() != expected || zdb::LoadLE<int32_t>(state.data()) != fieldCount)
        return std::nullopt;
    const int32_t count = zdb::LoadLE<int32_t>(state.data() + expected - 4);
    // A negative count is rejected; an accepted one is widened to 64 bits.
    if (count < 0) return std::nullopt;
    return count;
}
