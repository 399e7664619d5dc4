#pragma once

// The service's socket: who each client is (by the socket's peer credentials, never by what it
// says), what it may do, and the status frames it hears.

#include "service/ServiceProtocol.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include <sys/types.h>

class QLocalServer;

namespace zelvo::service {

class EngineSupervisor;
class ClientConnection;

class ServiceServer : public QObject
{
    Q_OBJECT
public:
    explicit ServiceServer(EngineSupervisor *engine, QObject *parent = nullptr);
    ~ServiceServer() override;

    // Listens at `path`: makes its directory (0755) when missing, replaces a stale socket file
    // that nobody answers on, never any other file; the socket is open to every local user.
    bool listen(const QString &path, QString *error);
    // Stops listening and removes the socket file.
    void close();

private:
    void onNewConnection();
    void onFrame(ClientConnection *client, const Request &request);
    void onClosed(ClientConnection *client);
    void broadcastState();
    void sendStats();
    void sendStatus(ClientConnection *client);
    bool isOwner(const ClientConnection *client) const;

    EngineSupervisor *m_engine;
    QLocalServer *m_server = nullptr;
    QString m_path;
    QList<ClientConnection *> m_clients;
    std::optional<uid_t> m_ownerUid;            // who started the tunnel that runs
    QPointer<ClientConnection> m_ownerClient;   // the connection it was started over
};

} // namespace zelvo::service
