/*
 * Joins version and build number: 1.2.0 with 45 gives "1.2.0 (45)", and with an empty build number
 * just "1.2.0".
 */
#include "shell/AppVersion.h"

#include "zelvo_build_settings.h"

namespace zelvo {

QString appVersion(const QString &version, const QString &buildNumber)
{
    return buildNumber.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, buildNumber);
}

QString appVersion()
{
    return appVersion(QString::fromUtf8(build::kAppVersion), QString::fromUtf8(build::kBuildNumber));
}

} // namespace zelvo
