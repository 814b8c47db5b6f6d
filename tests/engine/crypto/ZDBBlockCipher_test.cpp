// The block function behind each cipher id, against the algorithms' published known answers.
#include "engine/crypto/ZDBBlockCipher.h"

#include "engine/base/ZDBException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns each pair of hex digits into a byte. An odd last digit is dropped, and a non-hex pair
// makes stoi throw.
std::vector<uint8_t> Hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Holds one published test vector: a label for SCOPED_TRACE, the cipher id, and the hex key,
// plaintext and expected ciphertext.
struct KnownAnswer {
    const char* source;
    int cipherId;
    const char* key;
    const char* plain;
    const char* cipher;
};

// Ids 0 to 7 appear in the same order as in the kind table below, and Blowfish has two vectors.
const KnownAnswer kKnownAnswers[] = {
    {"FIPS-197 C.1 (AES-128)", 0, "000102030405060708090a0b0c0d0e0f",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS-197 C.3 (AES-256)", 1,
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"DES textbook example", 2, "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
    // Three TDEA blocks side by side make one 24-byte block of DES_Triple.
    {"SP 800-67 TDEA example", 3, "0123456789abcdef23456789abcdef01456789abcdef0123",
     "54686520717566636b2062726f776e20666f78206a756d70",
     "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900"},
    {"Blowfish (Schneier/Young) zero key", 4, "0000000000000000", "0000000000000000",
     "4ef997456198dd78"},
    {"Blowfish (Schneier/Young) ones key", 4, "ffffffffffffffff", "ffffffffffffffff",
     "51866fd5b85ecb8a"},
    {"Twofish paper, 128-bit zero key", 5, "00000000000000000000000000000000",
     "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a"},
    {"Twofish paper, 256-bit zero key", 6,
     "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "57ff739d4dc92c1bd7fc01700cc8216f"},
    {"Square paper", 7, "000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f",
     "7c3491d94994e70f0ec2e7a5ccb5a14f"},
};

} // namespace

TEST(TZDBBlockCipher, PublishedKnownAnswers) {
    for (const KnownAnswer& c : kKnownAnswers) {
        SCOPED_TRACE(c.source);
        TZDBBlockCipher cipher(c.cipherId, Hex(c.key));
        const std::vector<uint8_t> plain = Hex(c.plain);
        // ASSERT stops the whole test when the cipher's block size differs from the vector's,
        // before buffers sized from the vector are used.
        ASSERT_EQ(cipher.BlockSize(), plain.size());
        std::vector<uint8_t> block(plain.size());
        cipher.EncryptBlock(plain.data(), block.data());
        EXPECT_EQ(block, Hex(c.cipher));
        // Passing the same buffer as input and output checks that deciphering works in place.
        cipher.DecryptBlock(block.data(), block.data());
        EXPECT_EQ(block, plain);
    }
}

TEST(TZDBBlockCipher, KindsOfEveryCipherId) {
    struct Kind {
        const char* name;
        TZDBKeyHash hash;
        size_t keySize;
        size_t blockSize;
    };
    // Rows are indexed by cipher id, so their order must follow the ids.
    const Kind kinds[] = {
        {"Rijndael_128", TZDBKeyHash::Ripemd128, 16, 16},
        {"Rijndael_256", TZDBKeyHash::Ripemd256, 32, 16},
        {"DES_Single", TZDBKeyHash::Ripemd128, 8, 8},
        {"DES_Triple", TZDBKeyHash::Ripemd128, 24, 24},
        {"Blowfish", TZDBKeyHash::Ripemd256, 32, 8},
        {"Twofish_128", TZDBKeyHash::Ripemd128, 16, 16},
        {"Twofish_256", TZDBKeyHash::Ripemd256, 32, 16},
        {"Square", TZDBKeyHash::Ripemd128, 16, 16},
    };
    for (int id = 0; id < ZDBCipherCount; ++id) {
        SCOPED_TRACE(id);
        const TZDBCipherKind& kind = ZDBCipherKindOf(id);
        EXPECT_STREQ(kind.name, kinds[id].name);
        EXPECT_EQ(kind.keyHash, kinds[id].hash);
        EXPECT_EQ(kind.keySize, kinds[id].keySize);
        // Any key of the right length will do, since only the block size is read from this object.
        EXPECT_EQ(TZDBBlockCipher(id, std::vector<uint8_t>(kind.keySize, 7)).BlockSize(),
                  kinds[id].blockSize);
        // Every block fits in ZDBMaxCipherBlock, so a buffer of that size can hold a block of any
        // cipher.
        EXPECT_LE(kinds[id].blockSize, ZDBMaxCipherBlock);
    }
}

TEST(TZDBBlockCipher, UnknownCipherId) {
    // These are one id below the range, the first id past the eight known ones, and the largest
    // byte value; each gives 30444 with the id in the message.
    for (int id : {-1, 8, 255}) {
        try {
            ZDBCipherKindOf(id);
            ADD_FAILURE() << id;
        } catch (const EZDBException& e) {
            EXPECT_EQ(e.Message(),
                      "Unknown cipher id: " + std::to_string(id) + " - Native error: 30444");
            EXPECT_EQ(e.NativeError(), 30444);
        }
    }
}
