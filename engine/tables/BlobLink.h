#pragma once
// TZDBBlobLink: a BLOB value of a query result that stays in its base record instead of being
// copied (listing thousands of pictures must not copy them all). The link remembers what the
// result saw: the record's identifier and stored bytes (the null bitmap and every field's
// stored part, a BLOB field's page reference included) and the value's descriptor (block count,
// sizes, the first block's CRC). The value is read through the link only while the record is
// still exactly that: a changed, deleted or reused record, or a value rewritten in place, fails
// with "Record of table '%s' was changed or deleted after the query read it. Run the query
// again" (20195) instead of giving another record's bytes.
#include "engine/storage/RecordID.h"
#include "engine/tables/BlobValue.h"

#include <cstdint>
#include <vector>

// What identifies a stored value without reading it whole.
struct TZDBBlobDescriptor {
    int32_t BlockCount = 0;
    int64_t StoredSize = 0;
    int64_t UncompressedSize = 0;
    // The first compressed block's CRC of its uncompressed bytes (0 for an empty value).
    uint32_t FirstBlockCrc = 0;

    // The descriptor of a value in stored form.
    static TZDBBlobDescriptor Of(const TZDBBlobValue& value);
    // Reads a first block's CRC from the start of a stored form of `storedSize` bytes.
    static uint32_t FirstCrc(const uint8_t* stored, int64_t storedSize);
    friend bool operator==(const TZDBBlobDescriptor&, const TZDBBlobDescriptor&) = default;
};

struct TZDBBlobLink {
    static constexpr int32_t StaleCode = 20195;

    TZDBRecordID RecordID;
    // The field's number in the base table.
    int32_t FieldNo = -1;
    TZDBBlobDescriptor Descriptor;
    std::vector<uint8_t> StoredRecord;

    // Serialized form, kept in a result table's BLOB stream: the source number first.
    std::vector<uint8_t> Save(int32_t source) const;
    // "Invalid blob field size" (20248) for bytes that are no link.
    static TZDBBlobLink Load(const uint8_t* bytes, int64_t size, int32_t& source);
};

// Reads linked values of one base table.
class IZDBBlobLinkSource {
public:
    virtual ~IZDBBlobLinkSource() = default;
    // The value the link names, checked as described above.
    virtual TZDBBlobValue Resolve(const TZDBBlobLink& link) = 0;
};
