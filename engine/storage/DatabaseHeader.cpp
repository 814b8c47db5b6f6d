/*
 * Builds, reads and writes the 76-byte main header as fixed little-endian fields at fixed offsets,
 * and recognises a header start in raw bytes. New gives the header of an empty database, and Load
 * and Store move every field between a byte buffer and the struct without judging any value.
 */
#include "engine/storage/DatabaseHeader.h"

#include "engine/base/Bytes.h"

#include <algorithm>
#include <cstring>

using zdb::LoadLE;
using zdb::StoreLE;

TZDBDatabaseHeader TZDBDatabaseHeader::New(uint16_t pageSize, uint16_t extentSize, bool encrypted) {
    TZDBDatabaseHeader h;
    std::copy(ZDBSignature.begin(), ZDBSignature.end(), h.Signature.begin());
    h.HeaderSize = static_cast<int16_t>(Size);
    h.Version = ZDBCurrentVersion;
    h.PageSize = pageSize;
    h.ExtentSize = extentSize;
    h.PageCount = 0;
    // LastUsedPage -1 together with PageCount 0 means that no page is in use yet.
    h.LastUsedPage = -1;
    h.ChangeCounter = 0;
    h.State = ZDBStateConsistent;
    // Any nonzero byte reads as encrypted, and 0xFF is what new files carry.
    h.Encrypted = encrypted ? 0xFF : 0;
    return h;
}

void TZDBDatabaseHeader::Load(const uint8_t* b) {
    std::memcpy(Signature.data(), b, ZDBSignatureSize);
    HeaderSize = LoadLE<int16_t>(b + 16);
    Version = LoadLE<double>(b + 18);
    PageSize = LoadLE<uint16_t>(b + 26);
    ExtentSize = LoadLE<uint16_t>(b + 28);
    PageCount = LoadLE<int32_t>(b + 30);
    LastUsedPage = LoadLE<int32_t>(b + 34);
    ChangeCounter = LoadLE<int32_t>(b + 38);
    State = b[42];
    Encrypted = b[43];
}

void TZDBDatabaseHeader::Store(uint8_t* b) const {
    // Zeroing the buffer first leaves bytes 44 to 75 zero, because no field is stored there.
    std::memset(b, 0, Size);
    std::memcpy(b, Signature.data(), ZDBSignatureSize);
    StoreLE<int16_t>(b + 16, HeaderSize);
    StoreLE<double>(b + 18, Version);
    StoreLE<uint16_t>(b + 26, PageSize);
    StoreLE<uint16_t>(b + 28, ExtentSize);
    StoreLE<int32_t>(b + 30, PageCount);
    StoreLE<int32_t>(b + 34, LastUsedPage);
    StoreLE<int32_t>(b + 38, ChangeCounter);
    b[42] = State;
    b[43] = Encrypted;
}

bool TZDBDatabaseHeader::HasSignature() const {
    return std::equal(ZDBSignature.begin(), ZDBSignature.end(), Signature.begin());
}

std::string TZDBDatabaseHeader::SignatureText() const {
    std::string text;
    // Every byte is mapped, so the text always has 16 characters, even when the signature is
    // damaged.
    for (uint8_t c : Signature)
        text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    return text;
}

// This needs both checks: the 16 signature bytes must match, and the int16 at offset 16 must equal
// 76. A matching signature with another header size is not a header start.
bool ZDBIsHeaderStart(const uint8_t* bytes) {
    return std::memcmp(bytes, ZDBSignature.data(), ZDBSignatureSize) == 0 &&
           LoadLE<int16_t>(bytes + ZDBSignatureSize) ==
               static_cast<int16_t>(TZDBDatabaseHeader::Size);
}
