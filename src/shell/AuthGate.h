#pragma once

#include <QObject>
#include <QCoro/QCoroTask>
#include <functional>

namespace zelvo {

// The start-up gate: the splash stays until the bootstrap has finished, then the dashboard
// replaces it for good. The view calls begin() after its first frame, so the splash is on
// screen before any waiting starts.
class AuthGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    // The bootstrap's wait: the endpoint manager's local reads. Its failure is swallowed.
    using Initialize = std::function<QCoro::Task<>()>;

    explicit AuthGate(Initialize initialize, QObject *parent = nullptr);

    bool ready() const { return m_ready; }
    Q_INVOKABLE void begin();

Q_SIGNALS:
    void readyChanged();

private:
    QCoro::Task<> bootstrap();

    Initialize m_initialize;
    bool m_started = false;
    bool m_ready = false;
};

} // namespace zelvo
