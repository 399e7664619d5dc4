// Commands over the user's config library, on the same store the app uses: importing configs,
// subscriptions, the refreshed lists, and backup and restore; and what a row of the list shows of a
// config text.

#include "cli/CliRegistry.h"
#include "library/ConfigLabels.h"
#include "library/ConfigsController.h"
#include "library/ImportedConfigs.h"
#include "library/RealPingPinger.h"
#include "library/Subscriptions.h"
#include "shell/ServiceContainer.h"
#include "library/Backup.h"
#include "storage/AppStorage.h"
#include "storage/FileStore.h"
#include "storage/SettingsController.h"

#include <cstdio>

namespace zelvo::cli {

namespace {

QString textArg(const QString &arg) { return arg == QLatin1String("-") ? readStdin() : arg; }

// A data directory another user owns or may write to is never read: its records could be planted.
std::optional<int> refuseUnsafeDataDirectory()
{
    if (const auto problem = FileStore::directoryProblem(FileStore::directoryFromEnvironment())) {
        printError(*problem);
        return kFailed;
    }
    return std::nullopt;
}

// Every failure of the store during a command, whichever part of it was storing or reading: the
// command then fails with the first reason on standard error and claims nothing on standard
// output.
class StoreFailures
{
public:
    explicit StoreFailures(AppStorage *storage)
    {
        QObject::connect(storage, &AppStorage::failed, &m_context, [this](const StoreError &error) {
            if (!m_first)
                m_first = error;
        });
    }
    // kFailed, with the reason printed, when the store failed.
    std::optional<int> report() const
    {
        if (!m_first)
            return std::nullopt;
        printError(m_first->text());
        return kFailed;
    }

private:
    QObject m_context;
    std::optional<StoreError> m_first;
};

QCoro::Task<int> importCommand(QStringList args)
{
    if (args.size() != 1) {
        printError(QStringLiteral("usage: import TEXT (\"-\": standard input)"));
        co_return kUsage;
    }
    if (const auto refused = refuseUnsafeDataDirectory())
        co_return *refused;
    ServiceContainer container;
    const StoreFailures storeFailures(container.appStorage());
    const ImportOutcome outcome = co_await container.importedConfigs()->importDetailed(textArg(args.first()));
    if (outcome.failure) {
        printError(outcome.failure->text());
        co_return kFailed;
    }
    if (const auto failed = storeFailures.report())
        co_return *failed;
    printJson(outcome.toJson());
    co_return kOk;
}

// What a config row shows of each text: its protocol label and its masked host.
QCoro::Task<int> describeCommand(QStringList args)
{
    if (args.isEmpty()) {
        printError(QStringLiteral("usage: describe TEXT... (\"-\": standard input)"));
        co_return kUsage;
    }
    for (const QString &arg : args) {
        const QString text = textArg(arg);
        OJson out = OJson::object();
        out["type"] = toStd(configTypeLabel(text));
        out["host"] = toStd(maskedHost(text));
        printJson(out);
    }
    co_return kOk;
}

QCoro::Task<int> subCommand(QStringList args)
{
    const QString verb = args.value(0);
    if (const auto refused = refuseUnsafeDataDirectory())
        co_return *refused;
    ServiceContainer container;
    const StoreFailures storeFailures(container.appStorage());
    SubscriptionsController *subs = container.subscriptions();
    if (verb == QLatin1String("list") && args.size() == 1) {
        co_await subs->ready();
        if (const auto failed = storeFailures.report())
            co_return *failed;
        OJson list = OJson::array();
        for (const Subscription &s : subs->state())
            list.push_back(s.toJson());
        printJson(list);
        co_return kOk;
    }
    if ((verb == QLatin1String("add") && args.size() == 3) || (verb == QLatin1String("refresh") && args.size() == 2)) {
        Outcome<Subscription> outcome;
        if (verb == QLatin1String("add"))
            outcome = co_await subs->add(args[1], args[2]);
        else
            outcome = co_await subs->refresh(args[1]);
        if (!outcome.ok()) {
            printError(outcome.error);
            co_return kFailed;
        }
        if (const auto failed = storeFailures.report())
            co_return *failed;
        printJson(outcome.value->toJson());
        co_return kOk;
    }
    printError(QStringLiteral("usage: sub add NAME URL | sub refresh ID | sub list"));
    co_return kUsage;
}

QCoro::Task<int> refreshCommand(QStringList args)
{
    const bool force = args == QStringList{QStringLiteral("--force")};
    if (!args.isEmpty() && !force) {
        printError(QStringLiteral("usage: refresh [--force]"));
        co_return kUsage;
    }
    if (const auto refused = refuseUnsafeDataDirectory())
        co_return *refused;
    ServiceContainer container;
    const StoreFailures storeFailures(container.appStorage());
    co_await container.settings()->loaded();
    ConfigsController::Options options;
    options.start = false; // the cached picture, then exactly the refresh asked for
    options.strings = [] { return Strings(); };
    RealPingPinger pinger;
    ConfigsController controller(container.appStorage(), container.settings(), container.subscriptions(),
                                 container.importedConfigs(), &pinger, options);
    // A subscription that could not be refreshed keeps its configs; the lists are printed as
    // they are, and the command fails naming each one.
    QStringList failures;
    QObject::connect(container.subscriptions(), &SubscriptionsController::refreshFailed, &controller,
                     [&failures](const QString &id, const QString &error) {
                         failures.append(QStringLiteral("subscription %1 not refreshed: %2").arg(id, error));
                     });
    co_await controller.restoreCached();
    co_await controller.refresh(force);
    if (const auto failed = storeFailures.report())
        co_return *failed;
    printJson(ConfigsController::cacheJson(controller.state()));
    for (const QString &failure : std::as_const(failures))
        printError(failure);
    co_return failures.isEmpty() ? kOk : kFailed;
}

QCoro::Task<int> backupCommand(QStringList args)
{
    const QString verb = args.value(0);
    if (args.size() != 1 || (verb != QLatin1String("export") && verb != QLatin1String("import"))) {
        printError(QStringLiteral("usage: backup export | backup import (document on standard input)"));
        co_return kUsage;
    }
    if (const auto refused = refuseUnsafeDataDirectory())
        co_return *refused;
    ServiceContainer container;
    const StoreFailures storeFailures(container.appStorage());
    co_await container.settings()->loaded();
    co_await container.configsRestored();
    const Backup backup(container.importedConfigs(), container.subscriptions(), container.settings());
    if (verb == QLatin1String("export")) {
        if (const auto failed = storeFailures.report())
            co_return *failed; // an export of a store that could not be read would be empty
        const QByteArray text = backup.build().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        co_return kOk;
    }
    const QString text = readStdin();
    const Backup::Restore restore = co_await backup.importFromText(text);
    if (restore.failure == Backup::Failure::notBackup) {
        printError(QStringLiteral("Not a valid backup"));
        co_return kFailed;
    }
    if (restore.failure == Backup::Failure::notStored) {
        printError(restore.storeFailure ? restore.storeFailure->text() : QStringLiteral("not stored"));
        co_return kFailed;
    }
    if (const auto failed = storeFailures.report())
        co_return *failed;
    if (restore.failure == Backup::Failure::settingsUnreadable) {
        printError(QStringLiteral("the settings of the backup could not be read; configs and subscriptions were merged"));
        co_return kFailed;
    }
    printJson(restore.result->toJson());
    co_return kOk;
}

} // namespace

void registerLibraryCommands(Registry &registry)
{
    registry.add({QStringLiteral("import"), QStringLiteral("import TEXT            add configs from text (\"-\": stdin)"), importCommand});
    registry.add({QStringLiteral("describe"), QStringLiteral("describe TEXT...       the protocol label and masked host of each config (\"-\": stdin)"), describeCommand});
    registry.add({QStringLiteral("sub"), QStringLiteral("sub add NAME URL | sub refresh ID | sub list"), subCommand});
    registry.add({QStringLiteral("refresh"), QStringLiteral("refresh [--force]      rebuild the config lists and print them"), refreshCommand});
    registry.add({QStringLiteral("backup"), QStringLiteral("backup export | backup import   (import reads stdin)"), backupCommand});
}

} // namespace zelvo::cli
