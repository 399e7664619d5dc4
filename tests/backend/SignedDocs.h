/*
 * Makes signed documents for tests: a key pair generated in the constructor signs the payload's
 * bytes, and payload and signature go as base64 into a small JSON envelope. envelope() signs with
 * the object's own key, while envelopeWith() takes any signature, so a test can also pair a
 * payload with one that does not fit.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <openssl/evp.h>
#include <memory>

namespace zelvo::test {

// An Ed25519 key pair made at test time, standing in for the endpoint document's publisher.
class Publisher
{
public:
    Publisher() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    QString publicKeyBase64() const
    {
        unsigned char raw[32];
        size_t length = sizeof raw;
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(length)).toBase64());
    }

    QByteArray sign(const QByteArray &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing; it also needs the whole message
        // in one EVP_DigestSign call.
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get());
        unsigned char sig[64];
        size_t length = sizeof sig;
        EVP_DigestSign(ctx.get(), sig, &length, reinterpret_cast<const unsigned char *>(message.constData()),
                       size_t(message.size()));
        return QByteArray(reinterpret_cast<const char *>(sig), int(length));
    }

    // The envelope text for a payload; alg empty leaves "alg" out.
    QByteArray envelope(const QByteArray &payload, const QByteArray &alg = "ed25519") const
    {
        return envelopeWith(payload, sign(payload), alg);
    }

    static QByteArray envelopeWith(const QByteArray &payload, const QByteArray &sig, const QByteArray &alg = "ed25519")
    {
        // Base64 needs no escaping in JSON, but alg is inserted as it is. A payload of {} appears
        // as "e30=".
        QByteArray text = "{";
        if (!alg.isEmpty())
            text += "\"alg\":\"" + alg + "\",";
        text += "\"payload\":\"" + payload.toBase64() + "\",\"sig\":\"" + sig.toBase64() + "\"}";
        return text;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

} // namespace zelvo::test
