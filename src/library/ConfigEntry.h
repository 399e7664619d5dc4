#pragma once

// The records of listed configs: one config with its display name, the same with its last
// latency, and the named groups in which the connect screen shows them.

#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// One config as listed: its display name and its text as stored (share link, JSON or INI).
struct ConfigEntry {
    QString remark;
    QString uri;

    ConfigEntry() = default;
    ConfigEntry(QString remark, QString uri)
        : remark(std::move(remark))
        , uri(std::move(uri))
    {
    }

    // The display name carried by a link: the part after the first "#", percent-decoded (the raw
    // part when it does not decode), when that "#" is not the last character; otherwise "config".
    static QString remarkFromUri(const QString &uri);

    friend bool operator==(const ConfigEntry &, const ConfigEntry &) = default;
};

// A listed config with its last latency. `ping` is absent when never measured or when the last
// attempt failed; `pinging` is true while a measurement is under way.
struct PingedConfig {
    ConfigEntry entry;
    std::optional<qint64> ping;
    bool pinging = false;

    friend bool operator==(const PingedConfig &, const PingedConfig &) = default;
};

enum class GroupKind { customSub, imported, free };

// "customSub", "imported", "free" (the JSON form), and "GroupKind.free" (the text form).
QString groupKindName(GroupKind kind);
QString toString(GroupKind kind);
std::optional<GroupKind> groupKindFromName(const QString &name);

struct ConfigGroup {
    QString id; // "sub_" + the subscription id
    QString name;
    std::optional<QString> subtitle;
    std::optional<double> usedFraction; // 0..1
    std::optional<QString> remainingLabel;
    GroupKind kind = GroupKind::customSub;
    QList<PingedConfig> configs;

    // A copy with the same fields and other configs.
    ConfigGroup withConfigs(QList<PingedConfig> list) const
    {
        ConfigGroup copy = *this;
        copy.configs = std::move(list);
        return copy;
    }

    friend bool operator==(const ConfigGroup &, const ConfigGroup &) = default;
};

} // namespace zelvo
