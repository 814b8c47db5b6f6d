#pragma once
// TZDBTemporaryStream: work data kept in memory while small, moved to a temporary file once a
// write would take it past MemoryThreshold bytes.
//
// The file is created in the system's temporary folder with the prefix "ZDB" and is deleted
// when the stream is freed. A memory-only stream never spills (for connections that disable
// temporary files). Every operation is forwarded to the current stream.
#include "engine/base/ZDBStream.h"

#include <cstdint>
#include <memory>
#include <string>

class TZDBTemporaryStream : public TZDBStream {
public:
    static constexpr int64_t MemoryThreshold = 1048576;

    explicit TZDBTemporaryStream(bool memoryOnly = false);
    ~TZDBTemporaryStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    int64_t GetSize() override;

    bool MemoryOnly() const { return memoryOnly_; }
    bool InFile() const { return !fileName_.empty(); }
    // The temporary file's name once the stream has spilled, else empty.
    const std::string& FileName() const { return fileName_; }

private:
    void MoveToFile();

    bool memoryOnly_;
    std::unique_ptr<TZDBStream> current_;
    std::string fileName_;
};
