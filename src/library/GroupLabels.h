#pragma once

// The group the connect screen shows for one subscription, and the texts on its header: its name,
// the usage bar with the remaining traffic, and a subtitle with the days left or the number of
// configs. Pure functions of the subscription, the language and the time.

#include "l10n/Strings.h"
#include "library/ConfigEntry.h"

#include <QDateTime>
#include <optional>

namespace zelvo {

struct Subscription;

// The id of a subscription's group: "sub_" and the subscription's id.
QString subscriptionGroupId(const QString &subscriptionId);

// The subscription's stored configs as a group, none measured and none being measured, with its
// labels.
ConfigGroup subscriptionGroup(const Subscription &subscription, const Strings &strings, const QDateTime &now);
// The same with its configs given: subscriptionConfigs of the subscription.
ConfigGroup subscriptionGroup(const Subscription &subscription, ConfigList configs, const Strings &strings, const QDateTime &now);
// The subscription's stored configs, none measured and none being measured.
ConfigList subscriptionConfigs(const Subscription &subscription);

// Sets the group's name, subtitle, used fraction and remaining label from the subscription: with
// a known quota (total above 0 and used known) the usage and the days left until the expiry,
// otherwise the number of configs.
void applyGroupLabels(ConfigGroup &group, const Subscription &subscription, const Strings &strings, const QDateTime &now);

// "N days" until an expiry in seconds since the epoch, whole days truncated (an expiry later
// today gives 0); nothing without an expiry or when it has passed.
std::optional<QString> daysLeftLabel(std::optional<qint64> expiry, const Strings &strings, const QDateTime &now);

} // namespace zelvo
