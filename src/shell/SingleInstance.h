#pragma once

// One running app per user. The first start listens on a local socket that only this user can
// reach; a later start connects, hands over its argument (a link, or nothing to just show the
// window) and ends. The message on the socket is a 4-byte big-endian length followed by that
// many bytes of UTF-8; the running instance answers one byte once it has taken the message.

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace zelvo {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // The largest message taken, and the largest link taken from the command line.
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;

    // The outcome of a start.
    enum class Role {
        primary,    // this process listens: it is the running instance
        handedOver, // another instance took the message: this process ends with success
        unanswered, // another instance is there but did not answer in time
        alone,      // no socket could be set up: this process runs without one
    };
    // The outcome of handing a message to the running instance.
    enum class Delivery { delivered, noInstance, unanswered };

    // Any number of connections is taken, so that a process holding some open cannot keep a
    // later start out; the oldest unfinished ones are closed to stay within these bounds.
    struct Options {
        int clientTimeoutMs = 5000;     // a later start waits this long for the answer
        int connectionTimeoutMs = 5000; // a connection must deliver its message within this
        int maxConnections = 64;        // connections being read at once
        qint64 maxBufferedBytes = 8 * kMaxMessageBytes; // unfinished messages held at once
    };

    // serverName: a socket path or pipe name; defaultServerName() for the app.
    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    SingleInstance(QString serverName, Options options, QObject *parent = nullptr);
    ~SingleInstance() override;

    // This user's socket: in the user's private runtime directory on Unix (empty when there is
    // none), a pipe named after the user on Windows.
    static QString defaultServerName();

    // Hands the message to a running instance, or becomes the running instance. A socket left
    // behind by an instance that crashed is removed. Blocks for at most the client time-out
    // (twice when two starts race): it runs before the window exists.
    Role start(const QString &message);

    // The client side alone: delivers the message and waits for the answer.
    Delivery send(const QString &message) const;
    // The server side alone: listens, without looking for a running instance.
    bool listen();
    bool isListening() const;
    QString serverName() const { return m_name; }

Q_SIGNALS:
    // A later start handed over a link (never empty).
    void linkReceived(const QString &text);
    // A later start asked for the window: after every accepted message, with or without a link.
    void activationRequested();

private:
    struct Pending;
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    // Closes the unfinished connection that came first, other than keep; false when none.
    bool dropOldest(QLocalSocket *keep);
    // Logs connections closed to stay within the bounds: a line now and then, not one each.
    void logClosed(int count);

    QString m_name;
    Options m_options;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, Pending *> m_pending;
    quint64 m_accepted = 0;   // connections taken so far: their order of arrival
    qint64 m_buffered = 0;    // bytes of unfinished messages held
    int m_closedUnlogged = 0;
    QElapsedTimer m_closedLogged;
};

} // namespace zelvo
