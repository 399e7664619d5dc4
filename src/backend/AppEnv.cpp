/*
 * Builds and publishes the backend environment: AppEnvState holds the current value and signals
 * its watchers when a different one is set.
 */
#include "backend/AppEnv.h"

#include "zelvo_build_settings.h"

namespace zelvo {

AppEnv AppEnv::defaults() { return forOrigin(QString::fromUtf8(build::kDefaultBackendOrigin)); }

OJson AppEnv::toJson() const
{
    OJson j = OJson::object();
    j["backendOrigin"] = toStd(backendOrigin);
    j["subOrigin"] = toStd(subOrigin);
    return j;
}

AppEnvState::AppEnvState(QObject *parent)
    : QObject(parent)
{
}

const AppEnv &AppEnvState::set(AppEnv env)
{
    if (env == m_value)
        return m_value;
    m_value = std::move(env);
    // Emitted after the assignment, so directly connected slots already see the new value.
    Q_EMIT changed();
    return m_value;
}

} // namespace zelvo
