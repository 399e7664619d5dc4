#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvo::crypto {

// Standard Base64 (with padding) decoded strictly; nothing for text that is not Base64.
std::optional<QByteArray> base64Decode(const QByteArray &text);

// Ed25519 verification of sig over message with a 32-byte raw public key; false on any failure.
bool ed25519Verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &sig);

// HMAC-SHA256 of data under key (32 bytes).
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);

} // namespace zelvo::crypto
