#pragma once

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace zelvo {

// The OS keychain, reduced to what the vault needs: one small secret per name. Kept behind this
// interface so that tests can give one that fails on demand.
class Keychain
{
public:
    struct Result {
        bool ok = false;
        std::optional<QByteArray> value; // for reads: absent when the keychain has no such entry
        QString error;
    };

    // The failure text when the platform has no keychain service at all (no Secret Service or
    // KWallet running, say), rather than a keychain that refused.
    static QString noKeychainError() { return QStringLiteral("no system keychain available"); }

    virtual ~Keychain() = default;
    virtual QCoro::Task<Result> readSecret(QString name) = 0;
    virtual QCoro::Task<Result> writeSecret(QString name, QByteArray value) = 0;
};

// Windows Credential Manager, libsecret or KWallet on Linux, through QtKeychain.
class QtKeychainBackend final : public Keychain
{
public:
    explicit QtKeychainBackend(QString service);
    QCoro::Task<Result> readSecret(QString name) override;
    QCoro::Task<Result> writeSecret(QString name, QByteArray value) override;

private:
    QString m_service;
};

} // namespace zelvo
