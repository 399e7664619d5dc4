// The "subscription-userinfo" header on any bytes: every value it gives stays within its clamp.
#include "library/SubscriptionUserinfo.h"

#include <cstdlib>

// Parses the bytes as a header and aborts when a value that is present is negative or above its
// limit. An absent value passes that check, yet a result with used, total and expire all absent
// aborts too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using zelvo::SubscriptionUserinfo;
    const QString header = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto info = SubscriptionUserinfo::parse(header);
    if (!info)
        return 0;
    const auto within = [](const std::optional<qint64> &v, qint64 hi) { return !v || (*v >= 0 && *v <= hi); };
    if (!within(info->used, SubscriptionUserinfo::kMaxBytes) || !within(info->total, SubscriptionUserinfo::kMaxBytes)
        || !within(info->expire, SubscriptionUserinfo::kMaxExpire))
        std::abort();
    if (!info->used && !info->total && !info->expire)
        std::abort();
    return 0;
}
