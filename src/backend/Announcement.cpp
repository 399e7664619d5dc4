/*
 * Turns the backend's announcement JSON into a displayable value and reduces every failure to
 * nothing. fetchToShow() gets the version, asks the API for the object, parses it with fromJson()
 * and passes the result on only if isValid() holds.
 */
#include "backend/Announcement.h"

#include "backend/ApiClient.h"

namespace zelvo {

namespace {
// A missing key and a value of another type both give an empty string, so the validity checks need
// only test for emptiness.
QString textOf(const OJson &map, const char *key)
{
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}
} // namespace

Announcement Announcement::fromJson(const OJson &map)
{
    Announcement a;
    if (!map.is_object())
        return a;
    a.id = textOf(map, "id");
    a.title = textOf(map, "title");
    a.body = textOf(map, "body");
    a.buttonLabel = textOf(map, "buttonLabel");
    a.buttonUrl = textOf(map, "buttonUrl");
    auto it = map.find("dismissible");
    a.dismissible = !(it != map.end() && it->is_boolean() && !it->get<bool>());
    return a;
}

AnnouncementService::AnnouncementService(std::shared_ptr<ZelvoApi> api, std::function<QString()> appVersion)
    : m_api(std::move(api))
    , m_appVersion(std::move(appVersion))
{
}

QCoro::Task<std::optional<Announcement>> AnnouncementService::fetchToShow() const
{
    // This copy keeps the API object alive across the co_await below, even if the service is
    // destroyed meanwhile.
    const auto api = m_api;
    if (!api)
        co_return std::nullopt;
    QString version;
    try {
        version = m_appVersion ? m_appVersion() : QString();
    } catch (...) {
        version.clear();
    }
    if (version.isEmpty())
        version = QStringLiteral("0.0.0");
    try {
        const auto object = co_await api->getAnnouncement(version);
        if (!object)
            co_return std::nullopt;
        Announcement a = Announcement::fromJson(*object);
        if (!a.isValid())
            co_return std::nullopt;
        co_return a;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace zelvo
