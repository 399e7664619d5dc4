#pragma once

#include <QByteArray>
#include <QString>

typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_kdf_st EVP_KDF;

namespace zelvo {

// The primitives reserved for the free-access exchange with the backend, fixed at construction:
// X25519 key agreement, Ed25519 signatures, AES-256-GCM with 12-byte nonces, HKDF-SHA256 with
// 32 bytes of output, and two compiled-in 32-byte values. No exchange is defined yet, so it
// offers no operation.
class FreeHandshake
{
public:
    static constexpr int kKeyAgreementKeyBytes = 32; // X25519
    static constexpr int kAeadKeyBytes = 32;         // AES-256-GCM
    static constexpr int kAeadNonceBytes = 12;
    static constexpr int kHkdfOutputBytes = 32;

    // Base64 texts of the two values; the second is the heartbeat key.
    FreeHandshake(const QString &firstValueBase64, const QString &secondValueBase64);
    FreeHandshake(); // the values of this build
    ~FreeHandshake();
    FreeHandshake(const FreeHandshake &) = delete;
    FreeHandshake &operator=(const FreeHandshake &) = delete;

    int keyAgreementId() const { return m_keyAgreement; } // EVP_PKEY_X25519
    int signatureId() const { return m_signature; }       // EVP_PKEY_ED25519
    const EVP_CIPHER *aead() const { return m_aead; }     // null when unavailable
    const EVP_KDF *kdf() const { return m_kdf; }          // null when unavailable
    // Whether both values decode to 32 bytes.
    bool hasValues() const { return m_first.size() == 32 && m_second.size() == 32; }

private:
    int m_keyAgreement;
    int m_signature;
    EVP_CIPHER *m_aead = nullptr;
    EVP_KDF *m_kdf = nullptr;
    QByteArray m_first;
    QByteArray m_second;
};

} // namespace zelvo
