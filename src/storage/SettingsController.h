#pragma once

#include "storage/AppSettings.h"
#include "storage/StoreError.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <functional>

namespace zelvo {

class AppStorage;

// Holds the current settings record, loads it once from storage and writes the whole record
// back after every change. Each operation completes once the new record has been written.
class SettingsController : public QObject
{
    Q_OBJECT
public:
    explicit SettingsController(AppStorage *storage, QObject *parent = nullptr);

    const AppSettings &state() const { return m_state; }

    // The completion of the initial load: true when the stored record (or its absence) was
    // read, false when it could not be read (the defaults then stay in effect).
    QCoro::Task<bool> loaded();
    bool isLoaded() const { return m_loadDone; }

    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> setAccent(AppAccent accent);
    QCoro::Task<> setSimpleTheme(bool on);
    QCoro::Task<> setLastConnectTabIndex(int index);
    QCoro::Task<> setLanguage(AppLanguage language);
    QCoro::Task<> setRoutingMode(RoutingMode mode);
    QCoro::Task<> setTunnelDns(QString text);
    QCoro::Task<> setTunStack(QString text);
    QCoro::Task<> setMtu(int value);
    QCoro::Task<> setIpv6(bool on);
    QCoro::Task<> setKillSwitch(bool on);
    QCoro::Task<> setEnableMux(bool on);
    QCoro::Task<> setEnableFragment(bool on);
    QCoro::Task<> setEnableFakedns(bool on);
    QCoro::Task<> setAutoPing(bool on);
    QCoro::Task<> setAutoUpdateSubs(bool on);
    // Reads a record as fromJson does, keeps the current backendOrigin, persists. False (and
    // nothing changed) when the map is not a readable record. map is read before this first
    // suspends, so it need only live for the call.
    QCoro::Task<bool> restore(const OJson &map);

Q_SIGNALS:
    void stateChanged();
    void loadFinished();

private:
    QCoro::Task<> load();
    // Publishes next at once and stores it; taken back when it cannot be stored.
    QCoro::Task<std::optional<StoreError>> replace(AppSettings next);
    QCoro::Task<std::optional<StoreError>> persist();

    QPointer<AppStorage> m_storage;
    AppSettings m_state;
    bool m_loadDone = false;
    bool m_loadOk = false;
};

// One field of the settings as an observable value that notifies only when that field changes,
// so that a change of any other setting rebuilds nothing that watches it.
class SettingsField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    // For enumerations: the member name of the value ("light", "violet"); empty otherwise.
    Q_PROPERTY(QString name READ name NOTIFY valueChanged)
public:
    using Selector = std::function<QVariant(const AppSettings &)>;
    using Namer = std::function<QString(const QVariant &)>;

    SettingsField(SettingsController *settings, Selector selector, Namer namer = {}, QObject *parent = nullptr);

    QVariant value() const { return m_value; }
    QString name() const { return m_namer ? m_namer(m_value) : QString(); }
    template<typename T>
    T get() const
    {
        if constexpr (std::is_enum_v<T>)
            return T(m_value.toInt());
        else
            return m_value.value<T>();
    }

Q_SIGNALS:
    void valueChanged();

private:
    SettingsController *m_settings;
    Selector m_selector;
    Namer m_namer;
    QVariant m_value;
};

} // namespace zelvo
