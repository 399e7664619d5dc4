/*
 * Runs the given initialisation once and then reports ready, whether it succeeded or threw:
 * begin() starts the coroutine, which logs an exception instead of passing it on.
 */
#include "shell/AuthGate.h"

#include "util/Log.h"

#include <QPointer>
#include <exception>

namespace zelvo {

AuthGate::AuthGate(Initialize initialize, QObject *parent)
    : QObject(parent)
    , m_initialize(std::move(initialize))
{
}

void AuthGate::begin()
{
    if (m_started)
        return;
    m_started = true;
    bootstrap();
}

QCoro::Task<> AuthGate::bootstrap()
{
    // The gate may be destroyed during the wait; this pointer then turns null and no member is
    // touched.
    QPointer<AuthGate> self(this);
    try {
        if (m_initialize)
            co_await m_initialize();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("[shell] start-up initialisation failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        logLine(QStringLiteral("[shell] start-up initialisation failed"));
    }
    if (!self)
        co_return;
    m_ready = true;
    Q_EMIT readyChanged();
}

} // namespace zelvo
