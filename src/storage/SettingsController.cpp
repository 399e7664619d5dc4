/*
 * Keeps one settings record in memory and mirrors it to storage. The constructor starts the load,
 * so code that needs the stored values awaits loaded() first. Each setter passes a changed copy of
 * the record to replace(), which shows it to listeners at once, writes the whole record and takes
 * it back when the write fails. A SettingsField listens to the same change signal and passes it on
 * only when its own selected value differs.
 */
#include "storage/SettingsController.h"

#include "storage/AppStorage.h"

#include <QCoro/QCoroSignal>

namespace zelvo {

SettingsController::SettingsController(AppStorage *storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
    load(); // runs until its first wait; the rest continues on the event loop
}

QCoro::Task<> SettingsController::load()
{
    // The controller may be destroyed while storage is being read; after the wait its members are
    // touched only if this guard still points to it.
    QPointer<SettingsController> self(this);
    const QString key = QString::fromLatin1(StorageKeys::settings);
    const auto stored = co_await m_storage->readJson(key);
    if (!self)
        co_return;
    if (!stored) {
        // With no stored record the defaults apply, except that reduceEffects starts on. Nothing
        // is written here, so storage gets its first record with the first change.
        AppSettings fresh;
        fresh.reduceEffects = true;
        m_state = fresh;
        m_loadOk = true;
    } else if (auto read = AppSettings::fromJson(*stored)) {
        m_state = *read;
        m_loadOk = true;
    } else {
        // An unreadable record leaves the defaults; it is replaced by the next change.
        m_loadOk = false;
    }
    // Set before loadFinished goes out: a later caller of loaded() sees the flag and does not wait
    // for a signal that has already passed.
    m_loadDone = true;
    Q_EMIT stateChanged();
    Q_EMIT loadFinished();
}

QCoro::Task<bool> SettingsController::loaded()
{
    if (!m_loadDone)
        co_await qCoro(this, &SettingsController::loadFinished);
    co_return m_loadOk;
}

QCoro::Task<std::optional<StoreError>> SettingsController::persist()
{
    // With the storage object gone this counts as no failure, so replace() keeps the new state in
    // memory.
    if (!m_storage)
        co_return std::nullopt;
    co_return co_await m_storage->writeJson(QString::fromLatin1(StorageKeys::settings), m_state.toJson());
}

QCoro::Task<std::optional<StoreError>> SettingsController::replace(AppSettings next)
{
    QPointer<SettingsController> self(this);
    const AppSettings before = m_state;
    m_state = std::move(next);
    Q_EMIT stateChanged();
    // Shows after the wait whether the state is still this one. If B replaces A, C follows
    // meanwhile and the write of B then fails, the state differs from this copy and C stays.
    const AppSettings shown = m_state;
    std::optional<StoreError> failure = co_await persist();
    // A change that could not be stored is taken back, unless another one followed meanwhile.
    if (failure && self && m_state == shown && !(before == shown)) {
        m_state = before;
        Q_EMIT stateChanged();
    }
    co_return failure;
}

QCoro::Task<> SettingsController::setThemeMode(ThemeMode mode)
{
    // An equal value ends here without a signal or a write. The setters from setLanguage on have
    // no such test and write each time.
    if (mode != m_state.themeMode)
        co_await replace(m_state.with(&AppSettings::themeMode, mode));
}

QCoro::Task<> SettingsController::setAccent(AppAccent accent)
{
    if (accent != m_state.accent)
        co_await replace(m_state.with(&AppSettings::accent, accent));
}

QCoro::Task<> SettingsController::setSimpleTheme(bool on)
{
    if (on != m_state.simpleTheme)
        co_await replace(m_state.with(&AppSettings::simpleTheme, on));
}

QCoro::Task<> SettingsController::setLastConnectTabIndex(int index)
{
    if (index != m_state.lastConnectTabIndex)
        co_await replace(m_state.with(&AppSettings::lastConnectTabIndex, index));
}

QCoro::Task<> SettingsController::setLanguage(AppLanguage language)
{
    co_await replace(m_state.with(&AppSettings::language, language));
}

QCoro::Task<> SettingsController::setRoutingMode(RoutingMode mode)
{
    co_await replace(m_state.with(&AppSettings::routingMode, mode));
}

QCoro::Task<> SettingsController::setTunnelDns(QString text)
{
    co_await replace(m_state.with(&AppSettings::tunnelDns, text.trimmed()));
}

QCoro::Task<> SettingsController::setTunStack(QString text)
{
    co_await replace(m_state.with(&AppSettings::tunStack, std::move(text)));
}

QCoro::Task<> SettingsController::setMtu(int value)
{
    // Negative input is stored as 0: -5 becomes 0, while 1400 stays 1400.
    co_await replace(m_state.with(&AppSettings::mtu, value < 0 ? 0 : value));
}

QCoro::Task<> SettingsController::setIpv6(bool on) { co_await replace(m_state.with(&AppSettings::ipv6, on)); }
QCoro::Task<> SettingsController::setKillSwitch(bool on) { co_await replace(m_state.with(&AppSettings::killSwitch, on)); }
QCoro::Task<> SettingsController::setEnableMux(bool on) { co_await replace(m_state.with(&AppSettings::enableMux, on)); }
QCoro::Task<> SettingsController::setEnableFragment(bool on) { co_await replace(m_state.with(&AppSettings::enableFragment, on)); }
QCoro::Task<> SettingsController::setEnableFakedns(bool on) { co_await replace(m_state.with(&AppSettings::enableFakedns, on)); }
QCoro::Task<> SettingsController::setAutoPing(bool on) { co_await replace(m_state.with(&AppSettings::autoPing, on)); }
QCoro::Task<> SettingsController::setAutoUpdateSubs(bool on) { co_await replace(m_state.with(&AppSettings::autoUpdateSubs, on)); }

QCoro::Task<bool> SettingsController::restore(const OJson &map)
{
    auto read = AppSettings::fromJson(map);
    if (!read)
        co_return false;
    // Must come before replace(), which publishes and writes the record as given.
    read->backendOrigin = m_state.backendOrigin;
    co_await replace(std::move(*read)); // a failure to store is announced by the storage
    // True means that the map was readable, even if the write failed and replace() took the record
    // back.
    co_return true;
}

// The selector must be callable, since it is run here for the first value; the namer may be empty.
// m_value is declared after m_selector, so the selector is in place when it is used.
SettingsField::SettingsField(SettingsController *settings, Selector selector, Namer namer, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_selector(std::move(selector))
    , m_namer(std::move(namer))
    , m_value(m_selector(settings->state()))
{
    connect(settings, &SettingsController::stateChanged, this, [this] {
        QVariant next = m_selector(m_settings->state());
        if (next == m_value)
            return;
        m_value = std::move(next);
        Q_EMIT valueChanged();
    });
}

} // namespace zelvo
