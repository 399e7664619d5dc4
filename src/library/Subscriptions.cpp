#include "library/Subscriptions.h"

#include "profiles/ConfigParser.h"
#include "storage/AppStorage.h"
#include "util/Log.h"

#include <QSet>
#include <QCoro/QCoroSignal>
#include <cmath>

namespace zelvo {

namespace {

std::optional<qint64> strictInteger(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

OJson countJson(const std::optional<qint64> &v) { return v ? OJson(*v) : OJson(); }

} // namespace

std::optional<SubscriptionUserinfo> SubscriptionUserinfo::parse(const std::optional<QString> &header)
{
    if (!header || header->trimmed().isEmpty())
        return std::nullopt;
    std::optional<qint64> upload, download, total, expire;
    for (const QString &part : header->split(QLatin1Char(';'))) {
        const QStringList kv = part.split(QLatin1Char('='));
        if (kv.size() != 2)
            continue;
        const QString key = kv[0].trimmed().toLower();
        const auto value = strictInteger(kv[1]);
        if (!value)
            continue;
        if (key == QLatin1String("upload"))
            upload = value;
        else if (key == QLatin1String("download"))
            download = value;
        else if (key == QLatin1String("total"))
            total = value;
        else if (key == QLatin1String("expire"))
            expire = value;
    }
    std::optional<qint64> used;
    if (upload || download)
        used = upload.value_or(0) + download.value_or(0);
    if (!used && !total && !expire)
        return std::nullopt;
    return SubscriptionUserinfo{used, total, expire};
}

QList<ConfigEntry> Subscription::entries() const
{
    QList<ConfigEntry> out;
    out.reserve(configUris.size());
    for (const QString &text : configUris)
        out.append(ConfigEntry(ConfigEntry::remarkFromUri(text), text));
    return out;
}

OJson Subscription::toJson() const
{
    OJson j = OJson::object();
    j["id"] = toStd(id);
    j["name"] = toStd(name);
    j["url"] = toStd(url);
    j["updatedAt"] = updatedAt ? OJson(toStd(isoLocal(*updatedAt))) : OJson();
    OJson uris = OJson::array();
    for (const QString &u : configUris)
        uris.push_back(toStd(u));
    j["configUris"] = std::move(uris);
    j["usedBytes"] = countJson(usedBytes);
    j["totalBytes"] = countJson(totalBytes);
    j["expireEpoch"] = countJson(expireEpoch);
    return j;
}

std::optional<Subscription> Subscription::fromJson(const OJson &map)
{
    Subscription s;
    s.id = asString(jsonMember(map, "id"));
    if (s.id.isEmpty())
        s.id = newId();
    s.name = asString(jsonMember(map, "name"));
    s.url = asString(jsonMember(map, "url"));
    s.updatedAt = asDate(jsonMember(map, "updatedAt"));
    const OJson &uris = jsonMember(map, "configUris");
    if (uris.is_array()) {
        s.configUris.reserve(qsizetype(uris.size()));
        for (const OJson &u : uris)
            s.configUris.append(asString(u));
    }
    bool ok = true;
    s.usedBytes = asCount(jsonMember(map, "usedBytes"), ok);
    s.totalBytes = asCount(jsonMember(map, "totalBytes"), ok);
    s.expireEpoch = asCount(jsonMember(map, "expireEpoch"), ok);
    if (!ok)
        return std::nullopt;
    return s;
}

SubscriptionsController::SubscriptionsController(AppStorage *storage, const SubscriptionClient *client, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_client(client)
{
    load();
}

QCoro::Task<> SubscriptionsController::load()
{
    QPointer<SubscriptionsController> self(this);
    QList<Subscription> loaded;
    bool failed = false;
    if (m_storage) {
        const auto record = co_await m_storage->readJson(QString::fromLatin1(StorageKeys::subscriptions));
        if (!self)
            co_return;
        if (record) {
            const OJson &items = jsonMember(*record, "items");
            if (items.is_array()) {
                for (const OJson &item : items) {
                    if (!item.is_object())
                        continue;
                    auto s = Subscription::fromJson(item);
                    if (!s) {
                        failed = true;
                        break;
                    }
                    loaded.append(std::move(*s));
                }
            }
        }
    }
    if (failed) {
        logLine(QStringLiteral("[subs] restore FAILED: a stored subscription has a usage value that is not a number"));
        loaded.clear();
    } else {
        logLine(QStringLiteral("[subs] restored %1 subscription(s) from storage").arg(loaded.size()));
    }
    m_state = std::move(loaded);
    m_ready = true;
    Q_EMIT stateChanged();
    Q_EMIT readyChanged();
}

QCoro::Task<> SubscriptionsController::ready()
{
    if (!m_ready)
        co_await qCoro(this, &SubscriptionsController::readyChanged);
}

void SubscriptionsController::publish(QList<Subscription> next)
{
    m_state = std::move(next);
    Q_EMIT stateChanged();
}

QCoro::Task<> SubscriptionsController::store()
{
    OJson items = OJson::array();
    for (const Subscription &s : std::as_const(m_state))
        items.push_back(s.toJson());
    OJson record = OJson::object();
    record["items"] = std::move(items);
    if (m_storage)
        co_await m_storage->writeJson(QString::fromLatin1(StorageKeys::subscriptions), std::move(record));
}

QCoro::Task<Outcome<SubscriptionsController::Fetched>> SubscriptionsController::fetch(QString url) const
{
    const SubscriptionResponse response = co_await m_client->get(QUrl(url));
    if (!response.error.isEmpty())
        co_return Outcome<Fetched>::failure(response.error);
    if (response.status < 200 || response.status > 299)
        co_return Outcome<Fetched>::failure(QStringLiteral("HTTP %1").arg(response.status));
    if (response.userinfoRepeated)
        co_return Outcome<Fetched>::failure(QStringLiteral("more than one subscription-userinfo header"));
    Fetched fetched;
    const QList<ProxyProfile> profiles = ConfigParser::parseSubscription(QString::fromUtf8(response.body));
    fetched.uris.reserve(profiles.size());
    for (const ProxyProfile &p : profiles)
        fetched.uris.append(p.uri);
    if (response.userinfo)
        fetched.userinfo = SubscriptionUserinfo::parse(QString::fromUtf8(*response.userinfo));
    co_return Outcome<Fetched>::success(std::move(fetched));
}

QCoro::Task<Outcome<Subscription>> SubscriptionsController::add(QString name, QString url)
{
    QPointer<SubscriptionsController> self(this);
    co_await ready();
    const QString trimmedUrl = url.trimmed();
    auto fetched = co_await fetch(trimmedUrl);
    if (!self)
        co_return Outcome<Subscription>::failure(QStringLiteral("cancelled"));
    if (!fetched.ok())
        co_return Outcome<Subscription>::failure(fetched.error);
    Subscription s;
    s.id = newId();
    s.name = name.trimmed();
    s.url = trimmedUrl;
    s.configUris = fetched.value->uris;
    s.updatedAt = QDateTime::currentDateTime();
    if (const auto &info = fetched.value->userinfo) {
        s.usedBytes = info->used;
        s.totalBytes = info->total;
        s.expireEpoch = info->expire;
    }
    QList<Subscription> next = m_state;
    next.prepend(s);
    publish(std::move(next));
    co_await store();
    co_return Outcome<Subscription>::success(std::move(s));
}

QCoro::Task<Outcome<Subscription>> SubscriptionsController::refresh(QString id)
{
    QPointer<SubscriptionsController> self(this);
    co_await ready();
    auto find = [&]() -> qsizetype {
        for (qsizetype i = 0; i < m_state.size(); ++i) {
            if (m_state[i].id == id)
                return i;
        }
        return -1;
    };
    qsizetype at = find();
    if (at < 0)
        co_return Outcome<Subscription>::failure(QStringLiteral("subscription not found"));
    auto fetched = co_await fetch(m_state[at].url);
    if (!self)
        co_return Outcome<Subscription>::failure(QStringLiteral("cancelled"));
    if (!fetched.ok())
        co_return Outcome<Subscription>::failure(fetched.error);
    // The list may have changed during the fetch.
    at = find();
    if (at < 0)
        co_return Outcome<Subscription>::failure(QStringLiteral("subscription not found"));
    Subscription s = m_state[at];
    s.configUris = fetched.value->uris;
    s.updatedAt = QDateTime::currentDateTime();
    if (const auto &info = fetched.value->userinfo) {
        if (info->used)
            s.usedBytes = info->used;
        if (info->total)
            s.totalBytes = info->total;
        if (info->expire)
            s.expireEpoch = info->expire;
    } else {
        s.usedBytes.reset();
        s.totalBytes.reset();
        s.expireEpoch.reset();
    }
    QList<Subscription> next = m_state;
    next[at] = s;
    publish(std::move(next));
    co_await store();
    co_return Outcome<Subscription>::success(std::move(s));
}

QCoro::Task<> SubscriptionsController::remove(QString id)
{
    co_await ready();
    QList<Subscription> next = m_state;
    next.removeIf([&](const Subscription &s) { return s.id == id; });
    publish(std::move(next));
    co_await store();
}

QCoro::Task<> SubscriptionsController::rename(QString id, QString name)
{
    co_await ready();
    QList<Subscription> next = m_state;
    for (Subscription &s : next) {
        if (s.id == id)
            s.name = name;
    }
    publish(std::move(next));
    co_await store();
}

QCoro::Task<Outcome<Subscription>> SubscriptionsController::updateUrl(QString id, QString url)
{
    co_await ready();
    QList<Subscription> next = m_state;
    bool found = false;
    for (Subscription &s : next) {
        if (s.id == id) {
            s.url = url.trimmed();
            found = true;
            break;
        }
    }
    if (!found)
        co_return Outcome<Subscription>::failure(QStringLiteral("subscription not found"));
    publish(std::move(next));
    co_await store();
    co_return co_await refresh(id);
}

QCoro::Task<> SubscriptionsController::updateConfigUri(QString id, int index, QString text)
{
    co_await ready();
    QList<Subscription> next = m_state;
    for (Subscription &s : next) {
        if (s.id != id)
            continue;
        if (index < 0 || index >= s.configUris.size())
            co_return;
        s.configUris[index] = text.trimmed();
        publish(std::move(next));
        co_await store();
        co_return;
    }
}

QCoro::Task<int> SubscriptionsController::importBackup(OJson items)
{
    co_await ready();
    if (!items.is_array())
        co_return 0;
    QSet<QString> present;
    for (const Subscription &s : std::as_const(m_state))
        present.insert(s.url);
    QList<Subscription> kept;
    for (const OJson &item : items) {
        if (!item.is_object())
            continue;
        auto s = Subscription::fromJson(item);
        if (!s || s->url.isEmpty() || present.contains(s->url))
            continue;
        present.insert(s->url);
        kept.append(std::move(*s));
    }
    if (kept.isEmpty())
        co_return 0;
    const int count = int(kept.size());
    publish(kept + m_state);
    co_await store();
    co_return count;
}

} // namespace zelvo
