/*
 * Presents a BLOB value kept in an underlying stream as a TStream, stored either raw from
 * StartPosition or as a chain of compressed blocks. Each block is a header followed by its stored
 * bytes, and NextOffset leads from one header to the next. The constructor checks the descriptor
 * and, for existing compressed values, walks the chain into blocks_. Reads decompress blocks
 * through a one-block cache, while writes only append: whole blocks go out at once, and a trailing
 * partial block waits in pending_ until it fills or Flush writes it. Parameters, sizes, reads and
 * resizing all flush first. cached_ and pending_ come from and return to the per-thread buffer
 * pool.
 */
#include "engine/storage/CompressedBLOBStream.h"

#include "engine/base/ZDBCrc32.h"
#include "engine/base/ZDBException.h"
#include "engine/base/ZDBStreamBlocks.h"
#include "engine/storage/BlockBuffers.h"
#include "engine/storage/Compression.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t HeaderSize = TZDBCompressedStreamBlockHeader::Size;

[[noreturn]] void ThrowStreamTooSmall(int32_t code, int64_t size, int64_t needed) {
    throw EZDBException(code, "Stream size = %d too small. Should be at least = %d",
                        {size, needed});
}

} // namespace

TZDBCompressedBLOBStream::TZDBCompressedBLOBStream(TStream& underlying, bool tolerant, bool isNew,
                                                   const TZDBCompressedBLOBStreamParams& params)
    : stream_(underlying), params_(params), cached_(ZDBBlockBuffers::Take(0)),
      pending_(ZDBBlockBuffers::Take(0)) {
    // Checking the descriptor first keeps negative sizes from a damaged descriptor out of every
    // seek and loop below.
    CheckParameters();
    SetStreamPosition(stream_, 10103, params_.StartPosition);
    if (Compressed()) {
        // A block size of 0 in the descriptor means the mode's default.
        if (params_.BlockSize == 0) params_.BlockSize = DefaultCompressedBlockSize(params_.Mode);
        if (isNew) {
            params_.BlockCount = 0;
            params_.UncompressedSize = 0;
        } else {
            // LoadHeaders replaces BlockCount and UncompressedSize with what the chain actually
            // holds.
            LoadHeaders(tolerant);
        }
        return;
    }
    // A raw value has no blocks, whatever the descriptor says.
    params_.BlockCount = 0;
    if (isNew) {
        params_.UncompressedSize = 0;
        return;
    }
    // Example: stream size 100, start 40 and stored size 80 give 60 available. A strict open
    // raises 10081 needing 120; a tolerant one trims the value to 60.
    const int64_t available = std::max<int64_t>(stream_.GetSize() - params_.StartPosition, 0);
    if (available < params_.UncompressedSize) {
        if (!tolerant)
            ThrowStreamTooSmall(10081, stream_.GetSize(),
                                params_.StartPosition + params_.UncompressedSize);
        params_.UncompressedSize = available;
    }
}

TZDBCompressedBLOBStream::~TZDBCompressedBLOBStream() {
    ZDBBlockBuffers::Give(std::move(cached_));
    ZDBBlockBuffers::Give(std::move(pending_));
}

// Sizes come from the owner's stored descriptor, which may be damaged like any stored data.
void TZDBCompressedBLOBStream::CheckParameters() const {
    if (params_.BlockSize < 0 || params_.BlockCount < 0 || params_.UncompressedSize < 0 ||
        params_.StartPosition < 0)
        throw EZDBException(10099,
                            "Invalid compressed stream parameters. BlockSize = %d, BlockCount = "
                            "%d, UncompressedSize = %d, StartPosition = %d",
                            {params_.BlockSize, params_.BlockCount, params_.UncompressedSize,
                             params_.StartPosition});
}

// Every size in a header is checked against the block size and the stream before it is used:
// a damaged chain is an engine error (or, tolerant, the end of the value), never a wild read.
void TZDBCompressedBLOBStream::LoadHeaders(bool tolerant) {
    // The constructor's seek must have landed on the start of the chain before any header is read
    // from there.
    if (stream_.GetPosition() != params_.StartPosition)
        throw EZDBException(10080, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {params_.StartPosition, stream_.GetPosition(), stream_.GetSize()});
    const int64_t streamSize = stream_.GetSize();
    const int32_t blockSize = params_.BlockSize;
    int64_t position = params_.StartPosition;
    int64_t total = 0;
    for (int64_t i = 0; i < params_.BlockCount; ++i) {
        // The header must fit in the stream before ReadBlock is asked for it.
        if (streamSize - position < HeaderSize) {
            if (tolerant) break;
            ThrowStreamTooSmall(10082, streamSize, position + HeaderSize);
        }
        uint8_t bytes[HeaderSize];
        ReadBlock(bytes, HeaderSize, stream_, 10082);
        TZDBCompressedStreamBlockHeader header;
        header.Load(bytes);
        // Only the last block may be partial, so a block after a partial one is damage too.
        const bool afterPartial =
            !blocks_.empty() && blocks_.back().Header.UncompressedSize != blockSize;
        if (!header.IsWellFormed(blockSize) || afterPartial) {
            if (tolerant) break;
            throw EZDBException(10084,
                                "Invalid compressed block header. Block = %d, StoredSize = %d, "
                                "UncompSize = %d, NextOffset = %d",
                                {i, header.StoredSize, header.UncompressedSize, header.NextOffset});
        }
        // NextOffset covers this block's header and stored bytes, so all of them must lie inside
        // the stream.
        if (streamSize - position < header.NextOffset) {
            if (tolerant) break;
            ThrowStreamTooSmall(10082, streamSize, position + header.NextOffset);
        }
        blocks_.push_back({header, position});
        total += header.UncompressedSize;
        storedTotal_ += header.StoredSize;
        // The chain is followed by NextOffset, not by the bytes just read.
        position += header.NextOffset;
        SetStreamPosition(stream_, 10083, position);
    }
    // A descriptor and a chain that disagree mean one of them is damaged: no silently shorter
    // (or empty) value.
    if (!tolerant && total != params_.UncompressedSize)
        throw EZDBException(10100, "Invalid uncompressed size = %d. Blocks hold = %d",
                            {params_.UncompressedSize, total});
    // After a tolerant break, the value is the blocks read so far.
    params_.BlockCount = static_cast<int64_t>(blocks_.size());
    params_.UncompressedSize = total;
}

int64_t TZDBCompressedBLOBStream::EndOfBlocks() const {
    // The end of the last block is where a new block goes and where the underlying stream is cut.
    if (blocks_.empty()) return params_.StartPosition;
    return blocks_.back().Position + blocks_.back().Header.NextOffset;
}

TZDBCompressedBLOBStreamParams TZDBCompressedBLOBStream::Parameters() {
    Flush();
    return params_;
}

int64_t TZDBCompressedBLOBStream::StoredSize() {
    Flush();
    // Compressed, the stored size counts the headers; raw, it is the value's own size.
    return Compressed() ? EndOfBlocks() - params_.StartPosition : params_.UncompressedSize;
}

double TZDBCompressedBLOBStream::CompressionRatio() {
    Flush();
    // Example: 300 stored bytes for a 1000-byte value give (1 - 0.3) * 100 = 70 percent; headers
    // are not counted.
    if (!Compressed() || params_.UncompressedSize == 0) return 0;
    return (1.0 -
            static_cast<double>(storedTotal_) / static_cast<double>(params_.UncompressedSize)) *
           100.0;
}

const uint8_t* TZDBCompressedBLOBStream::StoredBytes(int64_t, int32_t) {
    // A null result makes DecompressBlockInto read the stored bytes from the underlying stream.
    return nullptr;
}

const std::vector<uint8_t>& TZDBCompressedBLOBStream::DecompressBlock(size_t index) {
    if (cachedBlock_ == static_cast<int64_t>(index)) return cached_;
    // The cache index is dropped before cached_ is overwritten, so a decompression that raises
    // leaves no stale match.
    cachedBlock_ = -1;
    cached_.resize(static_cast<size_t>(blocks_[index].Header.UncompressedSize));
    DecompressBlockInto(index, cached_.data());
    cachedBlock_ = static_cast<int64_t>(index);
    return cached_;
}

void TZDBCompressedBLOBStream::DecompressBlockInto(size_t index, uint8_t* output) {
    const TZDBCompressedStreamBlock& block = blocks_[index];
    const TZDBCompressedStreamBlockHeader& header = block.Header;
    const int64_t position = block.Position + HeaderSize;
    const uint8_t* stored = StoredBytes(position, header.StoredSize);
    // Otherwise the stored bytes are read into a recycled buffer, given back when done.
    ZDBBlockBuffers::TLease lease(stored == nullptr ? static_cast<size_t>(header.StoredSize) : 0);
    if (stored == nullptr) {
        std::vector<uint8_t>& buffer = lease.Bytes();
        SetStreamPosition(stream_, 10086, position);
        buffer.resize(static_cast<size_t>(header.StoredSize));
        ReadBlock(buffer.data(), header.StoredSize, stream_, 10086);
        stored = buffer.data();
    }
    int32_t produced = 0;
    uint32_t crc = 0; // of what was produced, computed while decompressing
    if (!DecompressBufferInto(params_.Algorithm, stored, header.StoredSize, output,
                              header.UncompressedSize, produced, &crc))
        throw EZDBException(10087,
                            "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                            {params_.Algorithm, header.StoredSize, header.UncompressedSize});
    // The codec may succeed on a block that is shorter than its header says, or whose content
    // changed. The length check and the CRC catch both cases.
    if (produced != header.UncompressedSize)
        throw EZDBException(10088,
                            "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                            {produced, header.UncompressedSize});
    if (crc != header.Crc32)
        throw EZDBException(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d",
                            {crc, header.Crc32});
}

void TZDBCompressedBLOBStream::WriteBlock(size_t index, int64_t position, const uint8_t* data,
                                          int32_t size) {
    TZDBCompressedStreamBlockHeader header;
    header.UncompressedSize = size;
    header.Crc32 = ZDBCrc32(0, data, static_cast<size_t>(size));
    // Only passed through to the underlying stream: a recycled buffer.
    ZDBBlockBuffers::TLease lease(static_cast<size_t>(size) + static_cast<size_t>(size) / 10);
    std::vector<uint8_t>& stored = lease.Bytes();
    if (!CompressBuffer(params_.Algorithm, params_.Mode, data, size, stored))
        throw EZDBException(
            10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
            {params_.Algorithm, params_.Mode, size, stored.size()});
    header.StoredSize = static_cast<int32_t>(stored.size());
    header.NextOffset = int64_t{HeaderSize} + header.StoredSize;
    // Dropped first, so a write that raises leaves no cache claiming this block.
    if (cachedBlock_ == static_cast<int64_t>(index)) cachedBlock_ = -1;

    SetStreamPosition(stream_, 10095, position);
    uint8_t bytes[HeaderSize];
    header.Store(bytes);
    if (stream_.Write(bytes, HeaderSize) != HeaderSize)
        throw EZDBException("Error writing to stream", 10095);
    if (stream_.Write(stored.data(), header.StoredSize) != header.StoredSize)
        throw EZDBException("Error writing to stream", 10096);

    // Rewriting a stored block replaces its entry, and its old stored size comes out of
    // storedTotal_ first.
    if (index < blocks_.size()) {
        storedTotal_ -= blocks_[index].Header.StoredSize;
        blocks_[index] = {header, position};
    } else {
        blocks_.push_back({header, position});
    }
    storedTotal_ += header.StoredSize;
    params_.BlockCount = static_cast<int64_t>(blocks_.size());
    // A read that follows the writing starts from these bytes without decompressing them.
    cached_.assign(data, data + size);
    cachedBlock_ = static_cast<int64_t>(index);
}

void TZDBCompressedBLOBStream::CutUnderlying(int64_t size, int32_t nativeCode) {
    stream_.SetSize(size);
    // SetSize may silently not take effect, so the new size is checked afterwards.
    if (stream_.GetSize() != size)
        throw EZDBException(nativeCode, "Invalid stream size = %d. Should be = %d",
                            {stream_.GetSize(), size});
}

// Nothing may follow the chain: a rewritten last block may have shrunk.
void TZDBCompressedBLOBStream::CutAfterChain() {
    if (stream_.GetSize() > EndOfBlocks()) CutUnderlying(EndOfBlocks(), 10096);
}

void TZDBCompressedBLOBStream::Flush() {
    // The pending block replaces the stored partial block it was loaded from, or else goes after
    // the chain. The cut afterwards drops bytes left by a longer earlier version.
    if (pendingBlock_ < 0) return;
    const auto index = static_cast<size_t>(pendingBlock_);
    const int64_t position = index < blocks_.size() ? blocks_[index].Position : EndOfBlocks();
    WriteBlock(index, position, pending_.data(), static_cast<int32_t>(pending_.size()));
    pendingBlock_ = -1;
    pending_.clear();
    CutAfterChain();
}

// Adds bytes at the end of the value. Whole blocks go straight to the stream; the rest waits in
// the pending block, which a stored partial last block is first decompressed into.
void TZDBCompressedBLOBStream::Append(const uint8_t* data, int64_t count) {
    const int32_t blockSize = params_.BlockSize;
    // When the value ends in a partial stored block, that block is reopened as the pending one so
    // new bytes continue it. Example: block size 4096 and size 5000 leave 904 bytes in block 1,
    // which are decompressed into pending_.
    if (pendingBlock_ < 0 && params_.UncompressedSize % blockSize > 0 && count > 0) {
        const size_t last = blocks_.size() - 1;
        pending_ = DecompressBlock(last);
        pendingBlock_ = static_cast<int64_t>(last);
    }
    int64_t done = 0;
    while (done < count) {
        const int64_t left = count - done;
        // Whole blocks bypass pending_ only when nothing is pending, so bytes stay in order.
        if (pendingBlock_ < 0 && left >= blockSize) {
            WriteBlock(blocks_.size(), EndOfBlocks(), data + done, blockSize);
            done += blockSize;
            continue;
        }
        if (pendingBlock_ < 0) pendingBlock_ = static_cast<int64_t>(blocks_.size());
        // Only enough bytes are taken to fill the pending block to the block size.
        const auto take =
            std::min<int64_t>(blockSize - static_cast<int64_t>(pending_.size()), left);
        pending_.insert(pending_.end(), data + done, data + done + take);
        done += take;
        if (pending_.size() == static_cast<size_t>(blockSize)) Flush();
    }
    CutAfterChain();
    // The size grows only after the bytes are placed, so the partial-block test above sees the
    // size before this call.
    params_.UncompressedSize += count;
}

void TZDBCompressedBLOBStream::Extend(int64_t size) {
    const int64_t growth = size - params_.UncompressedSize;
    // Block counts are kept in 32 bits by the owners of the stored form.
    if (growth <= 0 || size / params_.BlockSize >= INT32_MAX)
        throw EZDBException(
            10098,
            "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
            {size, params_.UncompressedSize, growth});
    // A single zero block at most is allocated and appended repeatedly until the size is reached.
    const std::vector<uint8_t> zeros(
        static_cast<size_t>(std::min<int64_t>(growth, params_.BlockSize)));
    while (params_.UncompressedSize < size) {
        const int64_t step =
            std::min<int64_t>(size - params_.UncompressedSize, static_cast<int64_t>(zeros.size()));
        Append(zeros.data(), step);
    }
}

// Keeps the blocks wholly below the new size and rewrites a block the new size cuts.
void TZDBCompressedBLOBStream::Shrink(int64_t size) {
    // Example: block size 4096 and new size 5000 give keep 1 and cut 904, so block 1 is
    // decompressed, trimmed to 904 bytes and rewritten where it stood. New size 8192 gives cut 0,
    // and the stream is cut at block 2.
    const auto keep = static_cast<size_t>(size / params_.BlockSize);
    const auto cut = static_cast<int32_t>(size % params_.BlockSize);
    std::vector<uint8_t> partial;
    int64_t end = EndOfBlocks();
    if (cut > 0) {
        // The cut block is copied out before the cut removes its stored bytes; WriteBlock later
        // overwrites cached_.
        partial = DecompressBlock(keep);
        partial.resize(static_cast<size_t>(cut));
        end = blocks_[keep].Position;
    } else if (keep < blocks_.size()) {
        end = blocks_[keep].Position;
    }
    CutUnderlying(end, 10093);
    blocks_.resize(keep);
    // storedTotal_ is recomputed from the kept blocks, since the dropped ones are not tracked one
    // by one.
    storedTotal_ = 0;
    for (const auto& block : blocks_)
        storedTotal_ += block.Header.StoredSize;
    cachedBlock_ = -1;
    params_.BlockCount = static_cast<int64_t>(blocks_.size());
    params_.UncompressedSize = static_cast<int64_t>(keep) * params_.BlockSize;
    if (cut > 0) {
        SetStreamPosition(stream_, 10094, end);
        WriteBlock(keep, end, partial.data(), cut);
        params_.UncompressedSize += cut;
    }
}

int32_t TZDBCompressedBLOBStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || position_ >= params_.UncompressedSize) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (!Compressed()) {
        // A raw value is read straight from the underlying stream; a failed read counts as 0
        // bytes.
        SetStreamPosition(stream_, 10086, params_.StartPosition + position_);
        const auto wanted =
            static_cast<int32_t>(std::min<int64_t>(count, params_.UncompressedSize - position_));
        const int32_t read = std::max(stream_.Read(out, wanted), 0);
        position_ += read;
        return read;
    }
    // Pending bytes must be in a stored block before they can be read.
    Flush();
    const int32_t blockSize = params_.BlockSize;
    int32_t delivered = 0;
    while (delivered < count && position_ < params_.UncompressedSize) {
        const auto index = static_cast<size_t>(position_ / blockSize);
        int64_t amount = 0;
        const auto offset = static_cast<size_t>(position_ % blockSize);
        if (index < blocks_.size()) {
            const int64_t blockBytes = blocks_[index].Header.UncompressedSize;
            amount = std::min({blockBytes - static_cast<int64_t>(offset),
                               int64_t{count - delivered}, params_.UncompressedSize - position_});
            // A whole block the cache does not hold is decompressed straight into the caller's
            // buffer, leaving the cache untouched.
            if (offset == 0 && amount == blockBytes &&
                cachedBlock_ != static_cast<int64_t>(index)) {
                DecompressBlockInto(index, out + delivered);
            } else if (amount > 0) {
                const std::vector<uint8_t>& data = DecompressBlock(index);
                std::memcpy(out + delivered, data.data() + offset, static_cast<size_t>(amount));
            }
        }
        // A position below the size with no block or no bytes to give means the chain is damaged.
        // Raising here also keeps the loop from spinning.
        if (amount <= 0)
            throw EZDBException(10090, "Cannot read from stream. ReadSize = %d", {amount});
        delivered += static_cast<int32_t>(amount);
        position_ += amount;
    }
    currentBlock_ = position_ / blockSize;
    return delivered;
}

int32_t TZDBCompressedBLOBStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const auto* data = static_cast<const uint8_t*>(buffer);
    if (!Compressed()) {
        SetStreamPosition(stream_, 10091, params_.StartPosition + position_);
        const int32_t written = std::max(stream_.Write(data, count), 0);
        position_ += written;
        // For a raw value, the size follows the underlying stream after each write.
        params_.UncompressedSize = std::max<int64_t>(stream_.GetSize() - params_.StartPosition, 0);
        return written;
    }
    // Returning 0 means no bytes were written.
    if (position_ < params_.UncompressedSize) return 0; // compressed values only grow at the end
    // Writing past the end first fills the gap with zeros. Example: size 100 and position 150
    // append 50 zeros before the data.
    if (position_ > params_.UncompressedSize) {
        Extend(position_);
        if (params_.UncompressedSize != position_)
            throw EZDBException(10092, "Invalid stream size = %d. Should be = %d",
                                {params_.UncompressedSize, position_});
    }
    Append(data, count);
    position_ += count;
    currentBlock_ = position_ / params_.BlockSize;
    return count;
}

int64_t TZDBCompressedBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t from = position_;
    if (origin == TSeekOrigin::Beginning) from = 0;
    if (origin == TSeekOrigin::End) from = params_.UncompressedSize;
    int64_t target = 0;
    // An overflowing or negative target returns -1 and leaves the position unchanged; positions
    // past the end are allowed.
    if (__builtin_add_overflow(from, offset, &target) || target < 0) return -1;
    position_ = target;
    // A raw value may have block size 0, so the division is guarded.
    currentBlock_ = params_.BlockSize > 0 ? position_ / params_.BlockSize : 0;
    return position_;
}

void TZDBCompressedBLOBStream::SetSize(int64_t size) {
    if (size < 0)
        throw EZDBException(
            10098,
            "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
            {size, params_.UncompressedSize, size - params_.UncompressedSize});
    if (!Compressed()) {
        stream_.SetSize(params_.StartPosition + size);
        params_.UncompressedSize = size;
    } else if (size > params_.UncompressedSize) {
        Extend(size);
    } else if (size < params_.UncompressedSize) {
        // The pending block is written first, so Shrink works on the stored chain alone.
        Flush();
        Shrink(size);
    }
    // Sizing is rare: leave the stored form whole rather than a pending block behind.
    Flush();
    // The position is clamped so a read after shrinking starts no further than the new end.
    if (position_ > size) position_ = size;
    currentBlock_ = params_.BlockSize > 0 ? position_ / params_.BlockSize : 0;
}
