#pragma once

#include "util/Json.h"

#include <QObject>
#include <QString>

namespace zelvo {

// The backend environment in use; the API base is backendOrigin + "/api".
struct AppEnv {
    QString backendOrigin;
    QString subOrigin; // always published equal to backendOrigin

    static AppEnv defaults(); // both origins are the build's default backend origin
    static AppEnv forOrigin(const QString &origin) { return AppEnv{origin, origin}; }

    OJson toJson() const;
    bool operator==(const AppEnv &) const = default;
};

// The published AppEnv: a state value that the endpoint manager replaces; watchers connect to
// changed().
class AppEnvState : public QObject
{
    Q_OBJECT
public:
    explicit AppEnvState(QObject *parent = nullptr);

    const AppEnv &value() const { return m_value; }
    // Replaces the value; notifies only when it differs.
    const AppEnv &set(AppEnv env);

Q_SIGNALS:
    void changed();

private:
    AppEnv m_value = AppEnv::defaults();
};

} // namespace zelvo
