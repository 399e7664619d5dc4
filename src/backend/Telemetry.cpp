/*
 * Builds a signed heartbeat and posts it through whichever API client is current at that moment.
 * heartbeat() first checks the in-flight flag and the spacing, then gathers the device and version
 * texts, and records the time only after the post has completed without an exception.
 */
#include "backend/Telemetry.h"

#include "backend/ApiClient.h"
#include "backend/Crypto.h"

#include <QPointer>
#include <exception>

namespace zelvo {

Telemetry::Telemetry(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    if (!m_deps.clock)
        m_deps.clock = [] { return QDateTime::currentDateTime(); };
}

OJson Telemetry::heartbeatBody(const QString &deviceId, const QString &appVersion, const QString &osVersion,
                               const QString &heartbeatKey)
{
    const QByteArray key = crypto::base64Decode(heartbeatKey.trimmed().toLatin1()).value_or(QByteArray());
    // The signature covers the prefix and device id only, not the versions. Its 32 bytes become 44
    // Base64 characters.
    const QByteArray sig = crypto::hmacSha256(key, QByteArrayLiteral("zelvo-hb-v1|") + deviceId.toUtf8());
    OJson body = OJson::object();
    body["deviceId"] = toStd(deviceId);
    body["appVersion"] = toStd(appVersion);
    body["platform"] = "windows";
    body["osVersion"] = toStd(osVersion);
    body["sig"] = sig.toBase64().toStdString();
    return body;
}

QCoro::Task<> Telemetry::heartbeat()
{
    if (m_sending)
        co_return;
    const QDateTime now = m_deps.clock();
    if (m_lastSent && m_lastSent->msecsTo(now) < kSpacingMs)
        co_return;
    QPointer<Telemetry> self(this);
    // Set before the first suspension, so a second call made during the wait returns at once.
    m_sending = true;
    bool sent = false;
    try {
        const auto client = m_deps.apiClient ? m_deps.apiClient() : nullptr;
        if (client && m_deps.deviceId) {
            const QString deviceId = co_await m_deps.deviceId();
            QString version;
            // A version that can't be read does not stop the heartbeat; it goes out empty.
            try {
                version = m_deps.appVersion ? m_deps.appVersion() : QString();
            } catch (...) {
                version.clear();
            }
            const QString os = m_deps.osVersion ? m_deps.osVersion() : QString();
            co_await client->post(QStringLiteral("/telemetry/heartbeat"),
                                  heartbeatBody(deviceId, version, os, m_deps.heartbeatKey));
            sent = true;
        }
    } catch (...) {
        // Silent: the next trigger tries again.
    }
    // The object may have been deleted during a wait, so its members can't be touched before this
    // check.
    if (!self)
        co_return;
    // Spacing counts from the start of the attempt; a failure leaves the old time, so the next
    // trigger isn't held back.
    if (sent)
        m_lastSent = now;
    m_sending = false;
}

} // namespace zelvo
