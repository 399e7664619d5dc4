#include "library/ImportedConfigs.h"

#include "library/ConfigEntry.h"
#include "profiles/ConfigParser.h"
#include "storage/AppStorage.h"

#include <QSet>
#include <QCoro/QCoroSignal>

namespace zelvo {

OJson CustomConfig::toJson() const
{
    OJson j = OJson::object();
    j["id"] = toStd(id);
    j["remark"] = toStd(remark);
    j["uri"] = toStd(uri);
    j["addedAt"] = toStd(isoLocal(addedAt));
    return j;
}

CustomConfig CustomConfig::fromJson(const OJson &map)
{
    CustomConfig c;
    c.id = asString(jsonMember(map, "id"));
    if (c.id.isEmpty())
        c.id = newId();
    c.uri = asString(jsonMember(map, "uri"));
    c.remark = asString(jsonMember(map, "remark"));
    if (c.remark.isEmpty())
        c.remark = ConfigEntry::remarkFromUri(c.uri);
    c.addedAt = asDate(jsonMember(map, "addedAt")).value_or(QDateTime::currentDateTime());
    return c;
}

OJson ImportOutcome::toJson() const
{
    OJson j = OJson::object();
    j["count"] = count;
    j["unnamedId"] = unnamedId ? OJson(toStd(*unnamedId)) : OJson();
    j["suggestedName"] = toStd(suggestedName);
    return j;
}

ImportedConfigsController::ImportedConfigsController(AppStorage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
    load();
}

QCoro::Task<> ImportedConfigsController::load()
{
    QPointer<ImportedConfigsController> self(this);
    QList<CustomConfig> loaded;
    if (m_storage) {
        const auto record = co_await m_storage->readJson(QString::fromLatin1(StorageKeys::importedConfigs));
        if (!self)
            co_return;
        const OJson &items = record ? jsonMember(*record, "items") : jsonMember(OJson(), "items");
        if (items.is_array()) {
            for (const OJson &item : items) {
                if (item.is_object())
                    loaded.append(CustomConfig::fromJson(item));
            }
        }
    }
    m_state = std::move(loaded);
    m_ready = true;
    Q_EMIT stateChanged();
    Q_EMIT readyChanged();
}

QCoro::Task<> ImportedConfigsController::ready()
{
    if (!m_ready)
        co_await qCoro(this, &ImportedConfigsController::readyChanged);
}

QCoro::Task<> ImportedConfigsController::publishAndStore(QList<CustomConfig> next)
{
    m_state = std::move(next);
    Q_EMIT stateChanged();
    OJson items = OJson::array();
    for (const CustomConfig &c : std::as_const(m_state))
        items.push_back(c.toJson());
    OJson record = OJson::object();
    record["items"] = std::move(items);
    if (m_storage)
        co_await m_storage->writeJson(QString::fromLatin1(StorageKeys::importedConfigs), std::move(record));
}

QCoro::Task<ImportOutcome> ImportedConfigsController::importDetailed(QString text)
{
    co_await ready();
    const QList<ProxyProfile> profiles = ConfigParser::parseSubscription(text);
    if (profiles.isEmpty())
        co_return ImportOutcome{};

    QSet<QString> present;
    for (const CustomConfig &c : std::as_const(m_state))
        present.insert(c.uri);
    QList<CustomConfig> added;
    bool lastNamed = true;
    QString lastFallback;
    for (const ProxyProfile &p : profiles) {
        if (present.contains(p.uri))
            continue;
        present.insert(p.uri);
        const QString fallback = p.server.isEmpty() ? QStringLiteral("WireGuard") : p.server;
        added.append(CustomConfig{newId(), p.name.isEmpty() ? fallback : p.name, p.uri,
                                  QDateTime::currentDateTime()});
        lastNamed = p.hasName && !p.name.isEmpty();
        lastFallback = fallback;
    }
    if (added.isEmpty())
        co_return ImportOutcome{};

    ImportOutcome outcome;
    outcome.count = int(added.size());
    if (added.size() == 1 && !lastNamed) {
        outcome.unnamedId = added.first().id;
        outcome.suggestedName = lastFallback;
    }
    co_await publishAndStore(added + m_state);
    co_return outcome;
}

QCoro::Task<int> ImportedConfigsController::importFromText(QString text)
{
    const ImportOutcome outcome = co_await importDetailed(std::move(text));
    co_return outcome.count;
}

QCoro::Task<> ImportedConfigsController::rename(QString id, QString remark)
{
    co_await ready();
    QList<CustomConfig> next = m_state;
    for (CustomConfig &c : next) {
        if (c.id == id)
            c.remark = remark;
    }
    co_await publishAndStore(std::move(next));
}

QCoro::Task<> ImportedConfigsController::updateUri(QString id, QString text)
{
    co_await ready();
    QList<CustomConfig> next = m_state;
    for (CustomConfig &c : next) {
        if (c.id == id)
            c.uri = text.trimmed();
    }
    co_await publishAndStore(std::move(next));
}

QCoro::Task<> ImportedConfigsController::remove(QString id)
{
    co_await ready();
    QList<CustomConfig> next = m_state;
    next.removeIf([&](const CustomConfig &c) { return c.id == id; });
    co_await publishAndStore(std::move(next));
}

QCoro::Task<> ImportedConfigsController::reorder(int from, int to)
{
    co_await ready();
    if (from < 0 || from >= m_state.size())
        co_return;
    QList<CustomConfig> next = m_state;
    const CustomConfig moved = next.takeAt(from);
    next.insert(std::clamp<qsizetype>(to, 0, next.size()), moved);
    co_await publishAndStore(std::move(next));
}

QCoro::Task<int> ImportedConfigsController::importBackup(OJson items)
{
    co_await ready();
    if (!items.is_array())
        co_return 0;
    QSet<QString> present;
    for (const CustomConfig &c : std::as_const(m_state))
        present.insert(c.uri);
    QList<CustomConfig> kept;
    for (const OJson &item : items) {
        if (!item.is_object())
            continue;
        CustomConfig c = CustomConfig::fromJson(item);
        if (c.uri.isEmpty() || present.contains(c.uri))
            continue;
        present.insert(c.uri);
        kept.append(std::move(c));
    }
    if (kept.isEmpty())
        co_return 0;
    const int count = int(kept.size());
    co_await publishAndStore(kept + m_state);
    co_return count;
}

} // namespace zelvo
