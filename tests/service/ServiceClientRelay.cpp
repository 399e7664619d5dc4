// service-client-relay SOCKET: a client of the tunnel service for the tests, run as any user.
// Lines on standard input go to the service as they are; what the service sends is written to
// standard output. Ends when the service closes the connection (status 0) or it cannot connect
// (status 1).

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: service-client-relay SOCKET\n", stderr);
        return 2;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[1]));
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    QObject::connect(&socket, &QLocalSocket::readyRead, &app, [&socket] {
        const QByteArray data = socket.readAll();
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(1, data.constData() + done, size_t(data.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
    });
    QObject::connect(&socket, &QLocalSocket::disconnected, &app, [] { QCoreApplication::exit(0); });
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&socket, &input] {
        char buffer[65536];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false); // standard input closed: the connection stays open
            return;
        }
        socket.write(buffer, n);
        socket.flush();
    });
    return app.exec();
}
