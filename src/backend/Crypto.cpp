/*
 * Wraps Qt and OpenSSL primitives as stateless functions that report bad input or library failure
 * through the return value: no value, false or an empty array.
 */
#include "backend/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

namespace zelvo::crypto {

std::optional<QByteArray> base64Decode(const QByteArray &text)
{
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &sig)
{
    // The sizes are checked first because the key length is passed on as a fixed 32, so a shorter
    // array would be read past its end.
    if (publicKey.size() != 32 || sig.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), 32),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes internally, so no digest is named here and the whole message goes into the
    // one-shot call below.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; 0 for a mismatch and negative error codes both become false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(sig.constData()), size_t(sig.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
           == 1;
}

QByteArray hmacSha256(const QByteArray &key, const QByteArray &data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLength = 0;
    static const unsigned char empty = 0;
    // An empty key is passed as length 0 with a valid pointer to one unread byte.
    const auto *keyBytes = key.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(key.constData());
    if (!HMAC(EVP_sha256(), keyBytes, int(key.size()), reinterpret_cast<const unsigned char *>(data.constData()),
              size_t(data.size()), out, &outLength))
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(outLength));
}

} // namespace zelvo::crypto
