/*
 * Fetches the cipher and the key derivation from OpenSSL and decodes both Base64 values once, at
 * construction. Nothing is reported there: a failed fetch leaves a null pointer and undecodable
 * text an empty array, which hasValues() then rejects.
 */
#include "backend/FreeHandshake.h"

#include "backend/Crypto.h"
#include "zelvo_build_settings.h"

#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace zelvo {

FreeHandshake::FreeHandshake(const QString &firstValueBase64, const QString &secondValueBase64)
    : m_keyAgreement(EVP_PKEY_X25519)
    , m_signature(EVP_PKEY_ED25519)
    , m_aead(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr))
    , m_kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr))
    , m_first(crypto::base64Decode(firstValueBase64.trimmed().toLatin1()).value_or(QByteArray()))
    , m_second(crypto::base64Decode(secondValueBase64.trimmed().toLatin1()).value_or(QByteArray()))
{
}

FreeHandshake::FreeHandshake()
    : FreeHandshake(QString::fromUtf8(build::kFreeAccessKey), QString::fromUtf8(build::kHeartbeatKey))
{
}

FreeHandshake::~FreeHandshake()
{
    // Releases this object's own references from the fetches; null is accepted.
    EVP_CIPHER_free(m_aead);
    EVP_KDF_free(m_kdf);
}

} // namespace zelvo
