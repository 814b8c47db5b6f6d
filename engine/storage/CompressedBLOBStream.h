#pragma once
// TZDBCompressedBLOBStream: a BLOB value as plain bytes over its stored form, a chain of
// independently compressed blocks in an underlying stream from StartPosition on.
//
// Contract:
// - Every block but the last holds exactly BlockSize bytes, the last 1 to BlockSize; each is
//   a 20-byte header (TZDBCompressedStreamBlockHeader) followed by its compressed bytes, and
//   the blocks are the tail of the underlying stream (shrinking the value cuts the stream).
// - Reads decompress only the blocks they touch and check each block's size and CRC: a damaged
//   block fails the reads that touch it, the others stay readable. A read that wants a whole
//   block gets it decompressed straight into its buffer; a block read in part is kept for the
//   reads that follow. Headers are checked when loaded, before any size in them is used.
// - Writes only append: a write that starts before the end writes nothing and returns 0. A
//   write beyond the end first fills the gap with zeros. A partial last block is kept
//   uncompressed in memory while appends fill it, and is compressed once, when it is full or
//   when the stored form is needed (Flush, Read, SetSize, Parameters, StoredSize,
//   CompressionRatio): many small writes cost what one large write does and store the same
//   bytes. The stored form is complete only after one of those calls.
// - Algorithm 0 keeps the value as it is in the underlying stream, without headers.
// - The underlying stream belongs to the caller and must outlive this stream.
#include "engine/base/ZDBStream.h"
#include "engine/storage/CompressedBlockHeader.h"

#include <cstdint>
#include <vector>

// Given at creation, kept up to date, and read back by the owner to store with the value.
struct TZDBCompressedBLOBStreamParams {
    int32_t BlockSize = 0; // 0: the default of the mode
    int64_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    int64_t StartPosition = 0;
    uint8_t Algorithm = 0;
    uint8_t Mode = 0;
};

class TZDBCompressedBLOBStream : public TZDBStream {
public:
    // Positions the underlying stream at StartPosition. A new value starts empty; an existing
    // one loads its block headers (compressed) or checks the stream holds UncompressedSize
    // bytes (uncompressed). A tolerant stream keeps the blocks that are whole and well formed
    // and drops the rest instead of failing (for repairs).
    TZDBCompressedBLOBStream(TStream& underlying, bool tolerant, bool isNew,
                             const TZDBCompressedBLOBStreamParams& params);
    ~TZDBCompressedBLOBStream() override;
    TZDBCompressedBLOBStream(const TZDBCompressedBLOBStream&) = delete;
    TZDBCompressedBLOBStream& operator=(const TZDBCompressedBLOBStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Moves within the uncompressed value (also beyond its end); -1 for a negative position.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override { return params_.UncompressedSize; }

    // Writes the pending partial block, so that the underlying stream holds the whole value.
    void Flush();
    TZDBCompressedBLOBStreamParams Parameters();
    // (1 - stored bytes / uncompressed bytes) x 100; 0 when uncompressed or empty.
    double CompressionRatio();
    // Bytes of the stored form after StartPosition (headers included).
    int64_t StoredSize();

protected:
    // The underlying stream's bytes [position, position + count) where they can be read in
    // place (a stream over bytes in memory), else null: a block is then decompressed from
    // them without reading it into a buffer first. None by default.
    virtual const uint8_t* StoredBytes(int64_t position, int32_t count);

private:
    bool Compressed() const { return params_.Algorithm != 0; }
    void CheckParameters() const;
    void LoadHeaders(bool tolerant);
    int64_t EndOfBlocks() const;
    // The block's bytes, kept for the reads that follow in the same block.
    const std::vector<uint8_t>& DecompressBlock(size_t index);
    // Decompresses the block into `output` (room for its UncompressedSize bytes) and checks
    // its size and CRC.
    void DecompressBlockInto(size_t index, uint8_t* output);
    void WriteBlock(size_t index, int64_t position, const uint8_t* data, int32_t size);
    void CutUnderlying(int64_t size, int32_t nativeCode);
    void CutAfterChain();
    void Append(const uint8_t* data, int64_t count);
    void Extend(int64_t size);
    void Shrink(int64_t size);

    TStream& stream_;
    TZDBCompressedBLOBStreamParams params_;
    TZDBCompressedStreamBlockHeadersArray blocks_;
    int64_t storedTotal_ = 0; // StoredSize of all blocks
    int64_t position_ = 0;
    int64_t currentBlock_ = 0;
    // The block last decompressed or written, for reads that go on in the same block.
    int64_t cachedBlock_ = -1;
    std::vector<uint8_t> cached_;
    // The partial last block being appended to, not yet stored while pendingBlock_ >= 0. When
    // it replaces a stored partial block, blocks_ still holds that old entry at its index.
    int64_t pendingBlock_ = -1;
    std::vector<uint8_t> pending_;
};
