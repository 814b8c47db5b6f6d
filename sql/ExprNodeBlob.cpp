/*
 * Decodes Base64 with Crypto++ once, in the constructor, and keeps the bytes as the node's STRING
 * value. GetValue only returns that stored value.
 */
#include "sql/ExprNodeBlob.h"

#include "engine/tables/DataTypes.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include <string>

TZDBExprNodeBlob::TZDBExprNodeBlob(std::string_view base64) : TZDBExprNode(eoMimeToBin) {
    std::string bytes;
    CryptoPP::StringSource decode(reinterpret_cast<const CryptoPP::byte*>(base64.data()),
                                  base64.size(), true,
                                  new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    // Input that decodes to no bytes becomes a NULL STRING.
    if (bytes.empty()) {
        value_.Clear(bftString);
        return;
    }
    // A zero byte is stored after the data, so the value's size is one more than the decoded
    // length. For example, "QUJD" decodes to 3 bytes, is stored as 4, and GetDataSize reports 3.
    bytes.push_back('\0');
    value_.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, bftString);
}

uint8_t TZDBExprNodeBlob::GetDataType() {
    return aftString;
}
