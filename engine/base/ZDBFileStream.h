#pragma once
// TZDBFileStream: a stream over an operating-system file.
//
// Modes follow the class library's file-open modes: the low two bits choose the access
// (fmOpenRead, fmOpenWrite, fmOpenReadWrite; write-only opens read-write), the share bits
// fmShareExclusive / fmShareDenyWrite / fmShareDenyNone choose whether others may open the file
// too (deny-write shares like deny-none: there is no share mode that only refuses writers).
// fmCreate (0xFFFF) creates the file, replacing an existing one, read-write and not shared.
// A temporary file (only with fmCreate) is deleted when the stream is freed, and also when the
// process ends without freeing it (exit, or an exception nobody caught): the names of the
// temporary files in use are kept for that.
//
// Reads and writes transfer the whole count unless the end of the file or an error stops them;
// they return the bytes actually moved.
#include "engine/base/ZDBStream.h"
#include "platform/os/OSFile.h"

#include <cstdint>
#include <memory>
#include <string>

class TZDBFileStream : public TZDBStream {
public:
    static constexpr uint16_t fmOpenRead = 0x0000;
    static constexpr uint16_t fmOpenWrite = 0x0001;
    static constexpr uint16_t fmOpenReadWrite = 0x0002;
    static constexpr uint16_t fmShareExclusive = 0x0010;
    static constexpr uint16_t fmShareDenyWrite = 0x0020;
    static constexpr uint16_t fmShareDenyNone = 0x0040;
    static constexpr uint16_t fmCreate = 0xFFFF;

    // "Cannot create file. FileName = %s" (10104) or "Cannot open file. FileName = %s, Mode =
    // %d" (10105).
    TZDBFileStream(const std::string& fileName, bool temporary, uint16_t mode);
    // A new temporary file in the system's temporary folder, named with the prefix "ZDB":
    // "Cannot create file. FileName = %s" (10104).
    static std::unique_ptr<TZDBFileStream> CreateTemporary();
    ~TZDBFileStream() override;
    TZDBFileStream(const TZDBFileStream&) = delete;
    TZDBFileStream& operator=(const TZDBFileStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Sets the end of the file; the position is kept unless it lay beyond the new end. A
    // system failure raises "System Error. Code: %d. %s" with the system error number as code.
    void SetSize(int64_t size) override;
    // -1 when the system cannot tell.
    int64_t GetSize() override;

    const std::string& FileName() const { return fileName_; }
    uint16_t Mode() const { return mode_; }
    bool Temporary() const { return temporary_; }

private:
    TOSFile file_;
    std::string fileName_;
    uint16_t mode_;
    bool temporary_;
    int64_t position_ = 0;
};
