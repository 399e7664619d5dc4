#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace zelvo {

// The "subscription-userinfo" response header. Every value is clamped on reading: byte counts
// to 0..kMaxBytes (their sum included), the expiry to 0..kMaxExpire, so nothing computed from
// them later can overflow.
struct SubscriptionUserinfo {
    static constexpr qint64 kMaxBytes = qint64(1) << 62;
    static constexpr qint64 kMaxExpire = 253402300799; // 9999-12-31T23:59:59Z

    std::optional<qint64> used;
    std::optional<qint64> total;
    std::optional<qint64> expire;

    static std::optional<SubscriptionUserinfo> parse(const std::optional<QString> &header);
    bool operator==(const SubscriptionUserinfo &) const = default;
};

} // namespace zelvo
