#pragma once

#include "util/Json.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class ZelvoApi;

// A message from the backend for this app version and platform.
struct Announcement {
    QString id;
    QString title;
    QString body;
    QString buttonLabel;
    QString buttonUrl;
    bool dismissible = true; // only the JSON value false makes it false

    bool isValid() const { return !id.isEmpty() && (!title.isEmpty() || !body.isEmpty()); }
    bool hasButton() const { return !buttonLabel.isEmpty() && !buttonUrl.isEmpty(); }

    static Announcement fromJson(const OJson &map);
};

// Asks the backend whether there is an announcement to show.
class AnnouncementService
{
public:
    AnnouncementService(std::shared_ptr<ZelvoApi> api, std::function<QString()> appVersion);

    // The announcement to show, or nothing; never fails.
    QCoro::Task<std::optional<Announcement>> fetchToShow() const;

private:
    std::shared_ptr<ZelvoApi> m_api;
    std::function<QString()> m_appVersion;
};

} // namespace zelvo
