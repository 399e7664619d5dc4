/*
 * Takes in config text from outside the app's screens and imports it. Links come through offer(),
 * which queues them until start() and from then on passes each to handle() by way of run(). Drops
 * come through importDropped() to handleDrop(), which gathers the readable local files or else the
 * text, does not wait for start(), and also ends in handle(). There the import is done, the lists
 * are refreshed and a toast is shown while mounted. run() and runDrop() are awaited by nobody, so
 * a shared flag tells a waiting import when the object has gone.
 */
#include "shell/LinkIntake.h"

#include "l10n/Format.h"
#include "l10n/LocaleProviders.h"
#include "l10n/Strings.h"
#include "library/ImportedConfigs.h"
#include "shell/SingleInstance.h"
#include "shell/TextFile.h"
#include "util/Log.h"

namespace zelvo {

namespace {
// Links offered before the dashboard started the intake; later ones are dropped.
constexpr int kMaxWaiting = 32;
}

LinkIntake::LinkIntake(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

// handle() holds its own copy of this flag, so an import still waiting sees that the object has
// gone and leaves its members alone.
LinkIntake::~LinkIntake() { *m_alive = false; }

QString LinkIntake::t(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    return m_services.strings ? m_services.strings->t(k) : Strings().t(k);
}

QString LinkIntake::launchLink(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg.startsWith(QLatin1Char('-')))
            continue;
        // The limit counts UTF-8 bytes, not characters. An oversized link ends the search: later
        // arguments are not tried.
        if (arg.toUtf8().size() > SingleInstance::kMaxMessageBytes) {
            logLine(QStringLiteral("[links] link on the command line over 1 MiB refused"));
            return {};
        }
        return arg;
    }
    return {};
}

void LinkIntake::offer(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    if (text.toUtf8().size() > SingleInstance::kMaxMessageBytes) {
        logLine(QStringLiteral("[links] link over 1 MiB refused"));
        return;
    }
    if (m_started) {
        run(text);
        return;
    }
    if (m_waiting.size() >= kMaxWaiting) {
        logLine(QStringLiteral("[links] too many links before start; one dropped"));
        return;
    }
    m_waiting.append(text);
}

void LinkIntake::start()
{
    if (m_started)
        return;
    // Set before the queue is worked through, so a link offered meanwhile is handled at once and
    // not queued for a second start that would do nothing.
    m_started = true;
    const QStringList waiting = std::exchange(m_waiting, {});
    for (const QString &text : waiting)
        run(text);
}

QCoro::Task<> LinkIntake::run(QString text)
{
    co_await handle(std::move(text));
}

QCoro::Task<std::optional<int>> LinkIntake::handle(QString text)
{
    text = text.trimmed();
    if (text.isEmpty() || !m_services.imported)
        co_return std::nullopt;
    const auto alive = m_alive;
    const ImportOutcome outcome = co_await m_services.imported->importDetailed(std::move(text));
    const int count = outcome.count;
    if (!*alive)
        co_return count;
    if (outcome.failure) {
        // Nothing was added; the storage tells the user why.
        logLine(QStringLiteral("[links] the configs found were not stored: %1").arg(outcome.failure->text()));
        co_return std::nullopt;
    }
    logLine(QStringLiteral("[links] %1 config(s) imported").arg(count));
    if (count > 0 && m_services.refreshConfigs)
        m_services.refreshConfigs();
    if (mounted()) {
        if (count == 0) {
            Q_EMIT toast(t("noValidConfigFound"), QStringLiteral("error"), -1);
        } else {
            const Strings strings = m_services.strings ? m_services.strings->value() : Strings();
            const QString added = counted(strings, QStringLiteral("importedCount"), {count});
            Q_EMIT toast(withBaseDirection(added, strings.locale()), QString(), -1);
        }
    }
    co_return count;
}

void LinkIntake::importDropped(const QString &text, const QList<QUrl> &urls)
{
    runDrop(text, urls);
}

QCoro::Task<> LinkIntake::runDrop(QString text, QList<QUrl> urls)
{
    co_await handleDrop(std::move(text), std::move(urls));
}

QCoro::Task<std::optional<int>> LinkIntake::handleDrop(QString text, QList<QUrl> urls)
{
    QStringList texts;
    int files = 0;
    // Shared by all the files: after one of 5 MiB the next is read with a limit of 3 MiB. An
    // unreadable file is logged, skipped and costs nothing.
    qint64 budget = kMaxTextFileBytes;
    for (const QUrl &url : std::as_const(urls)) {
        if (!url.isLocalFile())
            continue; // never fetched
        ++files;
        const TextFileRead read = readTextFile(url.toLocalFile(), budget);
        if (!read.ok()) {
            logLine(QStringLiteral("[links] dropped file not read: %1").arg(textFileErrorName(read.error)));
            continue;
        }
        budget -= read.text.toUtf8().size();
        texts.append(read.text);
    }
    // Once the URLs held a local file the dropped text is ignored, even when no file could be
    // read.
    if (files > 0) {
        if (texts.isEmpty()) {
            if (mounted())
                Q_EMIT toast(t("fileReadFailed"), QStringLiteral("error"), -1);
            co_return std::nullopt;
        }
        // Joined by line breaks so one file's end does not run into the next one's start; a single
        // import also means a single toast.
        const std::optional<int> count = co_await handle(texts.join(QLatin1Char('\n')));
        co_return count;
    }
    if (text.size() > kMaxTextFileBytes) {
        logLine(QStringLiteral("[links] dropped text over 8 MiB refused"));
        if (mounted())
            Q_EMIT toast(t("noValidConfigFound"), QStringLiteral("error"), -1);
        co_return std::nullopt;
    }
    const std::optional<int> count = co_await handle(std::move(text));
    co_return count;
}

void LinkIntake::mount() { ++m_mounts; }

void LinkIntake::unmount()
{
    // An extra unmount is ignored: a count below zero would cancel out the next mount and its
    // toasts.
    if (m_mounts > 0)
        --m_mounts;
}

} // namespace zelvo
