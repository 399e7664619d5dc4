#pragma once

#include <QString>

namespace zelvo {

// The app's privacy policy: Persian for a Persian locale, English for every other.
QString privacyPolicyText(const QString &locale);

} // namespace zelvo
