#pragma once
// TZDBLocalBLOBStream: a BLOB field of one record buffer as the cursor hands it out: a stream over
// the table layer's BLOB field stream, remembering the field, the mode and the record buffer it
// belongs to. Opened for reading, it refuses to change. The cursor owns it until CloseBlob,
// which hands a written value to the record buffer, or releases the value that opening this
// stream loaded into the table's BLOB cache (LoadedItem) when the record still names it.
#include "engine/tables/BlobFieldStream.h"
#include "platform/stream/Stream.h"

#include <cstdint>
#include <memory>

class TZDBLocalBLOBStream : public TStream {
public:
    // mode: TZDBBlobOpenMode.
    TZDBLocalBLOBStream(std::unique_ptr<TZDBBlobFieldStream> stream, int32_t fieldNo, int32_t mode,
                        uint8_t* record);

    int32_t Read(void* buffer, int32_t count) override;
    // Read mode: "Cannot write to read only stream" (10115).
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Read mode: "Cannot write to read only stream" (10116).
    void SetSize(int64_t size) override;
    int64_t GetSize() override;

    int32_t FieldNo() const { return fieldNo_; }
    int32_t Mode() const { return mode_; }
    bool ForWriting() const;
    uint8_t* Record() const { return record_; }
    // Whether anything was written or the size changed.
    bool Modified() const { return modified_; }
    TZDBBlobFieldStream& FieldStream() { return *stream_; }
    // The handle of the cache item this stream's opening loaded for the record (0: the value was
    // already cached, or nothing was loaded).
    uint32_t LoadedItem() const { return loadedItem_; }
    void SetLoadedItem(uint32_t handle) { loadedItem_ = handle; }

private:
    std::unique_ptr<TZDBBlobFieldStream> stream_;
    int32_t fieldNo_;
    int32_t mode_;
    uint8_t* record_;
    bool modified_ = false;
    uint32_t loadedItem_ = 0;
};
