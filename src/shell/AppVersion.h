#pragma once

#include <QString>

namespace zelvo {

// The package version followed by " (<build number>)" when the build number is not empty.
QString appVersion(const QString &version, const QString &buildNumber);
QString appVersion(); // of this build

} // namespace zelvo
