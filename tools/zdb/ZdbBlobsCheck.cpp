/*
 * Checks a table's BLOB values one stored record at a time. For each non-null BLOB field that
 * holds a reference, it decides whether the value is large or a small entry, loads it, and reads
 * it all back through the field's stream. An engine exception becomes one problem line naming the
 * page, the field, the record's place and key, and checking goes on with the next field. The pages
 * holding values build up in Pages, and smallPages_ keeps a shared small BLOB page to a single
 * entry for this checker.
 */
#include "tools/zdb/ZdbBlobsCheck.h"

#include "engine/base/Bytes.h"
#include "engine/base/ZDBException.h"
#include "engine/storage/PageGuard.h"
#include "engine/tables/BlobFieldStream.h"
#include "engine/tables/BlobPage.h"
#include "engine/tables/BlobReference.h"
#include "engine/tables/DataTypes.h"
#include "engine/tables/FieldData.h"
#include "engine/tables/FieldDefs.h"
#include "engine/tables/LargeBlob.h"
#include "engine/tables/SmallBlobPage.h"
#include "engine/values/BaseFieldType.h"
#include "platform/text/Format.h"

#include <vector>

namespace {

constexpr int32_t SystemSession = TZDBPageManager::SystemSession;
// The code the engine gives a BLOB value it cannot read.
constexpr int32_t CannotReadBlob = 20162;

// Reads the whole value through the field's stream, which checks every block's CRC.
void ReadThrough(const TZDBFieldDef& field, const TZDBBlobValue& value) {
    TZDBBlobFieldStream stream(field, &value, true);
    std::vector<uint8_t> chunk(65536);
    int64_t total = 0;
    // Reads in 64 KiB chunks until Read returns zero or less; a stream that stops early (40000 of
    // 100000 bytes) is reported with the same code as an unreadable value.
    for (int32_t n; (n = stream.Read(chunk.data(), static_cast<int32_t>(chunk.size()))) > 0;)
        total += n;
    if (total != value.UncompressedSize)
        throw EZDBException(CannotReadBlob,
                            "Cannot read BLOB field value: %d of %d bytes read back",
                            {total, value.UncompressedSize});
}

} // namespace

// Takes the first non-null autoincrement field of an integer base type and reads it little-endian
// at its offset, sign- or zero-extended by type: byte 0xFF gives 255, while shortint 0xFF gives
// -1.
std::string ZdbRecordKey(const TZDBFieldDefs& fields, const uint8_t* record) {
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const TZDBFieldDef& field = fields.GetFieldDef(i);
        if (!IsAdvancedAutoincType(field.AdvancedFieldType) || IsFieldNull(record, i)) continue;
        const uint8_t* at = record + field.Offset;
        int64_t value = 0;
        switch (field.BaseFieldType) {
        case bftShortint:
            value = static_cast<int8_t>(at[0]);
            break;
        case bftByte:
            value = at[0];
            break;
        case bftSmallint:
            value = zdb::LoadLE<int16_t>(at);
            break;
        case bftWord:
            value = zdb::LoadLE<uint16_t>(at);
            break;
        case bftInteger:
            value = zdb::LoadLE<int32_t>(at);
            break;
        case bftCardinal:
            value = zdb::LoadLE<uint32_t>(at);
            break;
        case bftLargeint:
            value = zdb::LoadLE<int64_t>(at);
            break;
        default:
            // Inside the switch, continue moves the outer loop to the next field, so other base
            // types give no key.
            continue;
        }
        return " (" + field.Name + " " + std::to_string(value) + ")";
    }
    return "";
}

TZdbBlobsCheck::TZdbBlobsCheck(TZDBPageManager& pages, const std::string& table,
                               const TZDBFieldDefs& fields)
    : pages_(pages), structure_("table '" + table + "' BLOB value"), fields_(fields) {}

void TZdbBlobsCheck::CheckRecord(int32_t pageNo, int32_t slot, const uint8_t* record) {
    for (int32_t i = 0; i < fields_.Count(); ++i) {
        const TZDBFieldDef& field = fields_.GetFieldDef(i);
        if (!IsBaseBlobType(field.BaseFieldType) || IsFieldNull(record, i)) continue;
        const TZDBBlobReference reference = TZDBBlobReference::Load(record + field.Offset);
        if (!reference.HasValue()) continue;
        try {
            TZDBLargeBlob large(pages_, SystemSession, 0, CannotReadBlob);
            bool isLarge = reference.IsLarge();
            // This ID alone cannot tell small from large, so the page's own content decides.
            if (reference.BlobID == TZDBSmallBlobPage::AmbiguousID) {
                TZDBPageGuard page =
                    GetBlobPage(pages_, SystemSession, reference.PageNo, CannotReadBlob);
                isLarge = TZDBLargeBlob::LooksLarge(page->Data(), page->DataSize());
            }
            TZDBBlobValue value;
            if (isLarge) {
                // The pages PagesOf lists are claimed before Load, so they stay in Pages even when
                // Load then throws.
                for (int32_t page : large.PagesOf(reference.PageNo))
                    Pages.emplace_back(page, structure_);
                value = large.Load(reference.PageNo);
            } else {
                TZDBPageGuard page =
                    GetBlobPage(pages_, SystemSession, reference.PageNo, CannotReadBlob);
                TZDBSmallBlobPage blobs(page->Data(), page->DataSize(), CannotReadBlob);
                const int32_t offset = blobs.Find(reference.BlobID);
                // A negative offset means that the page has no entry with this ID.
                if (offset < 0)
                    throw EZDBException(CannotReadBlob, "no entry %d on the BLOB page",
                                        {reference.BlobID});
                value = blobs.Read(offset);
                // A small page is claimed only after its entry reads, and only the first time:
                // insert's second is true only for a new page number.
                if (smallPages_.insert(reference.PageNo).second)
                    Pages.emplace_back(reference.PageNo, structure_);
            }
            ReadThrough(field, value);
        } catch (const EZDBException& e) {
            Problems.push_back(
                Format("page %d (%s): field '%s' of the record at page %d slot %d%s: %s",
                       {reference.PageNo, structure_, field.Name, pageNo, slot,
                        ZdbRecordKey(fields_, record), e.Message()}));
        }
    }
}
