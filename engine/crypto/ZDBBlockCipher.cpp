/*
 * Maps cipher ids to their kinds through a fixed table and builds a Crypto++ encryption and
 * decryption object for each id. The constructor looks up the kind first, so an invalid id raises
 * before any object is made. It then keys both directions with the same key and sets the chaining
 * block size to the algorithm's block times the kind's blocksPerChainBlock. EncryptBlock and
 * DecryptBlock walk one chaining block in algorithm-sized steps.
 */
#include "engine/crypto/ZDBBlockCipher.h"

#include "engine/base/ZDBException.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/des.h>
#include <cryptopp/rijndael.h>
#include <cryptopp/square.h>
#include <cryptopp/twofish.h>

#include <array>

namespace {

constexpr int32_t kUnknownCipherCode = 30444;

// The table index is the cipher id, and it must stay in step with the switch in the constructor.
// The fields are name, key hash, key size in bytes, and algorithm blocks per chaining block.
const std::array<TZDBCipherKind, ZDBCipherCount> kCipherKinds = {{
    {"Rijndael_128", TZDBKeyHash::Ripemd128, 16, 1},
    {"Rijndael_256", TZDBKeyHash::Ripemd256, 32, 1},
    {"DES_Single", TZDBKeyHash::Ripemd128, 8, 1},
    {"DES_Triple", TZDBKeyHash::Ripemd128, 24, 3},
    {"Blowfish", TZDBKeyHash::Ripemd256, 32, 1},
    {"Twofish_128", TZDBKeyHash::Ripemd128, 16, 1},
    {"Twofish_256", TZDBKeyHash::Ripemd256, 32, 1},
    {"Square", TZDBKeyHash::Ripemd128, 16, 1},
}};

template <typename TAlgorithm>
void Make(std::unique_ptr<CryptoPP::BlockCipher>& encryption,
          std::unique_ptr<CryptoPP::BlockCipher>& decryption) {
    encryption = std::make_unique<typename TAlgorithm::Encryption>();
    decryption = std::make_unique<typename TAlgorithm::Decryption>();
}

} // namespace

const TZDBCipherKind& ZDBCipherKindOf(int cipherId) {
    if (cipherId < 0 || cipherId >= ZDBCipherCount)
        throw EZDBException(kUnknownCipherCode, "Unknown cipher id: %d", {cipherId});
    return kCipherKinds[static_cast<size_t>(cipherId)];
}

TZDBBlockCipher::TZDBBlockCipher(int cipherId, const std::vector<uint8_t>& key) {
    const TZDBCipherKind& kind = ZDBCipherKindOf(cipherId);
    // Ids 0 and 1 share Rijndael and differ only in the table's key size (16 or 32 bytes), as do
    // ids 5 and 6 with Twofish. The default case is reached only by id 7, because ZDBCipherKindOf
    // has already rejected every id outside 0-7.
    switch (cipherId) {
    case 0:
    case 1:
        Make<CryptoPP::Rijndael>(encryption_, decryption_);
        break;
    case 2:
        Make<CryptoPP::DES>(encryption_, decryption_);
        break;
    case 3:
        Make<CryptoPP::DES_EDE3>(encryption_, decryption_);
        break;
    case 4:
        Make<CryptoPP::Blowfish>(encryption_, decryption_);
        break;
    case 5:
    case 6:
        Make<CryptoPP::Twofish>(encryption_, decryption_);
        break;
    default:
        Make<CryptoPP::Square>(encryption_, decryption_);
        break;
    }
    // The key length is passed as given; Crypto++ raises an exception for a length the algorithm
    // does not accept.
    encryption_->SetKey(key.data(), key.size());
    decryption_->SetKey(key.data(), key.size());
    algorithmBlock_ = encryption_->BlockSize();
    // For DES_Triple this is 8 × 3 = 24 bytes; for AES it is 16 × 1 = 16.
    blockSize_ = algorithmBlock_ * kind.blocksPerChainBlock;
}

TZDBBlockCipher::~TZDBBlockCipher() = default;
TZDBBlockCipher::TZDBBlockCipher(TZDBBlockCipher&&) noexcept = default;
TZDBBlockCipher& TZDBBlockCipher::operator=(TZDBBlockCipher&&) noexcept = default;

void TZDBBlockCipher::EncryptBlock(const uint8_t* in, uint8_t* out) const {
    // Each algorithm block is enciphered on its own, so DES_Triple makes three calls at offsets 0,
    // 8 and 16.
    for (size_t at = 0; at < blockSize_; at += algorithmBlock_)
        encryption_->ProcessBlock(in + at, out + at);
}

void TZDBBlockCipher::DecryptBlock(const uint8_t* in, uint8_t* out) const {
    for (size_t at = 0; at < blockSize_; at += algorithmBlock_)
        decryption_->ProcessBlock(in + at, out + at);
}
