#pragma once

// Config text that reaches the app from outside its own screens: a link the app was started
// with, links handed over by later starts, and text or files dropped onto the window. Each is
// only imported as the user's own configs, never connected, and the outcome is told by a toast
// while the dashboard is shown.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace zelvo {

class ImportedConfigsController;
class StringsState;

class LinkIntake : public QObject
{
    Q_OBJECT
public:
    struct Services {
        ImportedConfigsController *imported = nullptr;
        // Rebuilds the config lists so new configs show at once (the configs controller's soft
        // refresh); not awaited.
        std::function<void()> refreshConfigs;
        StringsState *strings = nullptr;
    };

    explicit LinkIntake(Services services, QObject *parent = nullptr);
    ~LinkIntake() override;

    // The link given on the command line: the first argument after the program that is not an
    // option. Nothing when there is none, or when it is over the message limit (refused with a
    // log line).
    static QString launchLink(const QStringList &arguments);

    // A link from outside (the command line, a later start). Before start() it waits; after, it
    // is handled at once. Blank text and text over the message limit are dropped.
    void offer(const QString &text);
    // Handles what was offered so far and every later offer. Runs once; the dashboard calls it
    // after its first frame.
    Q_INVOKABLE void start();
    bool started() const { return m_started; }

    // Imports the text: blank text does nothing; otherwise the number of configs added (0 when
    // none), after which the lists are refreshed and, while the dashboard is mounted, a toast
    // tells the count or that no valid config was found. Nothing for blank text.
    QCoro::Task<std::optional<int>> handle(QString text);

    // Something dropped onto the window: the local files among the URLs, read as config files
    // (at most 8 MiB each and 8 MiB in all); without any, the dropped text. Remote URLs are never
    // fetched. A drop of files none of which could be read gives the file-read toast.
    Q_INVOKABLE void importDropped(const QString &text, const QList<QUrl> &urls);
    QCoro::Task<std::optional<int>> handleDrop(QString text, QList<QUrl> urls);

    // The dashboard's presence: toasts only while it is mounted. Counted, as a rebuilt dashboard
    // may appear before the one it replaces has gone.
    Q_INVOKABLE void mount();
    Q_INVOKABLE void unmount();
    bool mounted() const { return m_mounts > 0; }

Q_SIGNALS:
    // Transient feedback: a message, an icon name (empty: the default check) and a duration
    // (-1: the default duration).
    void toast(const QString &message, const QString &icon, int durationMs);

private:
    QCoro::Task<> run(QString text);
    QCoro::Task<> runDrop(QString text, QList<QUrl> urls);
    QString t(const char *key) const;

    Services m_services;
    bool m_started = false;
    int m_mounts = 0;
    QStringList m_waiting;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zelvo
