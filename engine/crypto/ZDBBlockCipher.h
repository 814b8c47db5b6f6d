#pragma once
// TZDBBlockCipher: the block function E/D of one cipher id under a raw key, and the table that
// says which algorithm, key hash and key size each id means.
//
// A block here is the unit of the page cipher's chaining: one block of the algorithm, except
// for DES_Triple, whose block is three DES-EDE3 blocks side by side (24 bytes) each enciphered
// on its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace CryptoPP {
class BlockCipher;
}

enum class TZDBKeyHash { Ripemd128, Ripemd256 };

struct TZDBCipherKind {
    const char* name;
    TZDBKeyHash keyHash;
    size_t keySize;
    size_t blocksPerChainBlock;
};

constexpr int ZDBCipherCount = 8;
// The widest chaining block of any cipher id (DES_Triple).
constexpr size_t ZDBMaxCipherBlock = 24;

// An id outside 0-7 raises "Unknown cipher id: %d" (30444).
const TZDBCipherKind& ZDBCipherKindOf(int cipherId);

class TZDBBlockCipher {
public:
    // Any key length the algorithm accepts; the page cipher passes the kind's key size.
    TZDBBlockCipher(int cipherId, const std::vector<uint8_t>& key);
    ~TZDBBlockCipher();
    TZDBBlockCipher(TZDBBlockCipher&&) noexcept;
    TZDBBlockCipher& operator=(TZDBBlockCipher&&) noexcept;

    size_t BlockSize() const { return blockSize_; }
    // One block from in to out (they may be the same buffer).
    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;

private:
    std::unique_ptr<CryptoPP::BlockCipher> encryption_;
    std::unique_ptr<CryptoPP::BlockCipher> decryption_;
    size_t algorithmBlock_;
    size_t blockSize_;
};
