/*
 * Turns a subscription into the group shown for it and writes its header texts. Both
 * subscriptionGroup overloads end in the one that takes the configs, which sets id, kind and
 * configs and then calls applyGroupLabels. That function can also run again on an existing group,
 * for a new language or time, since it sets or clears each label it is in charge of.
 */
#include "library/GroupLabels.h"

#include "l10n/Format.h"
#include "library/Subscriptions.h"

#include <algorithm>
#include <limits>

namespace zelvo {

QString subscriptionGroupId(const QString &subscriptionId) { return QStringLiteral("sub_") + subscriptionId; }

ConfigList subscriptionConfigs(const Subscription &subscription)
{
    ConfigList configs;
    for (const QString &text : subscription.configUris)
        configs.append(PingedConfig{ConfigEntry(ConfigEntry::remarkFromUri(text), text), std::nullopt, false});
    return configs;
}

ConfigGroup subscriptionGroup(const Subscription &subscription, const Strings &strings, const QDateTime &now)
{
    return subscriptionGroup(subscription, subscriptionConfigs(subscription), strings, now);
}

ConfigGroup subscriptionGroup(const Subscription &subscription, ConfigList configs, const Strings &strings, const QDateTime &now)
{
    ConfigGroup g;
    g.id = subscriptionGroupId(subscription.id);
    g.kind = GroupKind::customSub;
    g.configs = std::move(configs);
    applyGroupLabels(g, subscription, strings, now);
    return g;
}

void applyGroupLabels(ConfigGroup &g, const Subscription &subscription, const Strings &s, const QDateTime &now)
{
    g.name = subscription.name.isEmpty() ? s.t(QStringLiteral("subscriptionDefault")) : subscription.name;
    g.usedFraction.reset();
    g.remainingLabel.reset();
    // A total of 0 counts as no quota; it would otherwise be a division by zero below.
    if (subscription.totalBytes && *subscription.totalBytes > 0 && subscription.usedBytes) {
        const qint64 total = *subscription.totalBytes;
        // Usage beyond the quota shows as full: 12 used of 10 is taken as 10, giving a fraction of
        // 1.0 and 0 bytes left.
        const qint64 used = std::clamp<qint64>(*subscription.usedBytes, 0, total);
        g.usedFraction = std::clamp(double(used) / double(total), 0.0, 1.0);
        g.remainingLabel = formatBytes(total - used, s.locale());
        std::optional<qint64> expiry;
        // An expiry of 0 or less means none. The subtitle is then empty; it does not fall back to
        // the number of configs.
        if (subscription.expireEpoch && *subscription.expireEpoch >= 1)
            expiry = subscription.expireEpoch;
        g.subtitle = daysLeftLabel(expiry, s, now);
    } else {
        g.subtitle = counted(s, QStringLiteral("configCount"), {subscription.configUris.size()});
    }
}

std::optional<QString> daysLeftLabel(std::optional<qint64> expiry, const Strings &s, const QDateTime &now)
{
    if (!expiry)
        return std::nullopt;
    // In checked arithmetic: a stored expiry may be anything up to the 64-bit limit.
    qint64 millis = 0, left = 0;
    // Multiplying by 1000 overflows from about 9.2e15 seconds on; such an expiry counts as
    // endlessly far away, or as passed when it is negative.
    if (qMulOverflow(*expiry, qint64(1000), &millis) || qSubOverflow(millis, now.toMSecsSinceEpoch(), &left))
        left = *expiry < 0 ? -1 : std::numeric_limits<qint64>::max();
    // An expiry already passed has no days left, also within its last day.
    if (left < 0)
        return std::nullopt;
    // A day has 86400000 ms, so 36 hours left give 1.
    const qint64 days = left / 86400000LL;
    return counted(s, QStringLiteral("daysLeft"), {days});
}

} // namespace zelvo
