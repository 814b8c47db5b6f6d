/*
 * Derives a cipher key by hashing the password with the kind's RIPEMD variant. While the key is
 * still shorter than the kind's key size, the code appends the current digest and then hashes that
 * digest again.
 */
#include "engine/crypto/ZDBCipherKey.h"

#include "engine/crypto/ZDBBlockCipher.h"

#include <cryptopp/ripemd.h>

#include <algorithm>

namespace {

std::vector<uint8_t> Digest(TZDBKeyHash hash, const uint8_t* data, size_t size) {
    // Any hash other than Ripemd128 takes the RIPEMD-256 path below.
    if (hash == TZDBKeyHash::Ripemd128) {
        std::vector<uint8_t> digest(CryptoPP::RIPEMD128::DIGESTSIZE);
        CryptoPP::RIPEMD128().CalculateDigest(digest.data(), data, size);
        return digest;
    }
    std::vector<uint8_t> digest(CryptoPP::RIPEMD256::DIGESTSIZE);
    CryptoPP::RIPEMD256().CalculateDigest(digest.data(), data, size);
    return digest;
}

} // namespace

std::vector<uint8_t> ZDBCipherKey(int cipherId, std::string_view password) {
    const TZDBCipherKind& kind = ZDBCipherKindOf(cipherId);
    std::vector<uint8_t> digest =
        Digest(kind.keyHash, reinterpret_cast<const uint8_t*>(password.data()), password.size());
    std::vector<uint8_t> key;
    // For DES_Triple (24 bytes from a 16-byte digest), the first pass takes all 16 bytes and
    // rehashes, and the second takes 8 bytes of the new digest. Key sizes up to the digest length
    // finish in one pass.
    while (key.size() < kind.keySize) {
        const size_t take = std::min(digest.size(), kind.keySize - key.size());
        key.insert(key.end(), digest.begin(), digest.begin() + static_cast<ptrdiff_t>(take));
        digest = Digest(kind.keyHash, digest.data(), digest.size());
    }
    return key;
}
