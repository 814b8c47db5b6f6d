/*
 * BLOB field values are read and written through streams that the dataset creates, copied in 64
 * KiB blocks. OpenBlob guarantees a stream for writes or raises an error, so the write paths never
 * see a null stream. TMemoField only adds a UTF-8 to Windows-1250 conversion around the same byte
 * paths.
 */
#include "platform/db/BlobField.h"

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"
#include "platform/stream/Stream.h"
#include "platform/text/CodePage.h"

#include <memory>
#include <vector>

using namespace DBConsts;

namespace {

// Block size for copies and chunked writes. It also keeps each chunk small enough to fit in an
// int32_t.
constexpr int32_t kCopyBlock = 64 * 1024;

// Copies until the source ends; false when the destination took fewer bytes than offered.
bool CopyAll(TStream& source, TStream& destination) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
        int32_t got = source.Read(block.data(), kCopyBlock);
        // A read of zero or fewer bytes ends the copy, so an empty source copies nothing and
        // succeeds.
        if (got <= 0) return true;
        if (destination.Write(block.data(), got) != got) return false;
    }
}

std::unique_ptr<TStream> OpenBlob(TField& field, TBlobStreamMode mode) {
    // A field with no dataset has nowhere to open a stream, so this raises an error.
    if (!field.DataSet()) DatabaseErrorFmt(SDataSetMissing, {field.DisplayName()});
    std::unique_ptr<TStream> stream = field.DataSet()->CreateBlobStream(&field, mode);
    // A write that has nowhere to go must not pass for success.
    if (!stream && mode != bmRead) DatabaseErrorFmt(SFieldReadOnly, {field.DisplayName()});
    return stream;
}

} // namespace

int64_t TBlobField::BlobSize() {
    std::unique_ptr<TStream> stream = OpenBlob(*this, bmRead);
    // A field whose dataset gives no read stream counts as size 0.
    return stream ? stream->GetSize() : 0;
}

void TBlobField::LoadFromStream(TStream& source) {
    std::unique_ptr<TStream> stream = OpenBlob(*this, bmWrite);
    // Rewinds first, so bytes the caller already read from the source are still included.
    source.SetPosition(0);
    if (!CopyAll(source, *stream)) DatabaseErrorFmt(SBlobWriteError, {DisplayName()});
}

void TBlobField::SaveToStream(TStream& destination) {
    std::unique_ptr<TStream> stream = OpenBlob(*this, bmRead);
    if (stream && !CopyAll(*stream, destination))
        DatabaseErrorFmt(SBlobWriteError, {DisplayName()});
}

bool TBlobField::IsNull() {
    // Only a field with a pending stream write asks the stream. Otherwise the record buffer
    // decides.
    if (!modified_) return TField::IsNull();
    std::unique_ptr<TStream> stream = OpenBlob(*this, bmRead);
    return !stream || stream->GetSize() == 0;
}

void TBlobField::Clear() {
    // The stream is freed at once without any write. The header says this writes an empty value.
    OpenBlob(*this, bmWrite);
}

std::string TBlobField::ReadBytes() {
    std::unique_ptr<TStream> stream = OpenBlob(*this, bmRead);
    std::string bytes;
    if (!stream) return bytes;
    std::vector<char> block(kCopyBlock);
    for (;;) {
        int32_t got = stream->Read(block.data(), kCopyBlock);
        if (got <= 0) return bytes;
        bytes.append(block.data(), static_cast<size_t>(got));
    }
}

void TBlobField::WriteBytes(const std::string& bytes) {
    std::unique_ptr<TStream> stream = OpenBlob(*this, bmWrite);
    size_t done = 0;
    while (done < bytes.size()) {
        // For example, 150000 bytes go out as 65536, 65536 and then 18928. An empty string writes
        // nothing and so stores an empty value.
        int32_t chunk = static_cast<int32_t>(std::min<size_t>(bytes.size() - done, kCopyBlock));
        if (stream->Write(bytes.data() + done, chunk) != chunk)
            DatabaseErrorFmt(SBlobWriteError, {DisplayName()});
        done += static_cast<size_t>(chunk);
    }
}

std::string TBlobField::GetAsString() {
    return ReadBytes();
}
void TBlobField::SetAsStringValue(const std::string& value) {
    WriteBytes(value);
}

TVariant TBlobField::GetAsVariant() {
    if (IsNull()) return TVariant::Null();
    return TVariant(GetAsString());
}

void TBlobField::SetAsVariantValue(const TVariant& value) {
    // A NULL or empty variant clears the field instead of writing an empty string.
    if (value.IsNullOrEmpty())
        Clear();
    else
        SetAsStringValue(value.AsString());
}

std::string TMemoField::GetAsString() {
    // Stored bytes are in the database's code page, so they are converted to UTF-8 here.
    return AnsiToUtf8(ReadBytes());
}
void TMemoField::SetAsStringValue(const std::string& value) {
    WriteBytes(Utf8ToAnsi(value));
}
