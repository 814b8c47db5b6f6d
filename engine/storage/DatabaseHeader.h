#pragma once
// TZDBDatabaseHeader: the 76-byte main header at the start of a disk database.
//
//   0 16 Signature "ZDBSTORAGEFILE01"      30 4 PageCount (int32)
//  16  2 HeaderSize (int16, 76)            34 4 LastUsedPage (int32, -1 = none)
//  18  8 Version (double, 5.11)            38 4 ChangeCounter (int32)
//  26  2 PageSize (uint16)                 42 1 State (2 consistent, 1 commit in progress)
//  28  2 ExtentSize (uint16)               43 1 Encrypted (nonzero = pages enciphered)
//  44 32 reserved, zero
//
// Load/Store only move bytes; whether the values make sense for a file is decided by the front
// area when it opens the database.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view ZDBSignature = "ZDBSTORAGEFILE01";
inline constexpr size_t ZDBSignatureSize = 16;
inline constexpr double ZDBCurrentVersion = 5.11;
inline constexpr uint8_t ZDBStateConsistent = 2;
inline constexpr uint8_t ZDBStateCommitting = 1;

struct TZDBDatabaseHeader {
    static constexpr size_t Size = 76;
    static constexpr int64_t StateOffset = 42;

    std::array<uint8_t, ZDBSignatureSize> Signature{};
    int16_t HeaderSize = 0;
    double Version = 0;
    uint16_t PageSize = 0;
    uint16_t ExtentSize = 0;
    int32_t PageCount = 0;
    int32_t LastUsedPage = -1;
    int32_t ChangeCounter = 0;
    uint8_t State = 0;
    uint8_t Encrypted = 0;

    // The header of a new, empty database.
    static TZDBDatabaseHeader New(uint16_t pageSize, uint16_t extentSize, bool encrypted);

    void Load(const uint8_t* bytes);
    void Store(uint8_t* bytes) const;

    bool HasSignature() const;
    // The stored signature as text for messages, non-printable bytes shown as '?'.
    std::string SignatureText() const;
    bool IsEncrypted() const { return Encrypted != 0; }
};

// True when `bytes` (at least TZDBDatabaseHeader::Size of them) start a main header: the
// signature followed by the header size 76.
bool ZDBIsHeaderStart(const uint8_t* bytes);
