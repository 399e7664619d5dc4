/*
 * Measures latencies either through the ping engine or straight against the server. A batch or
 * single measurement first takes the service's lease, starts an engine, measures, stops the engine
 * and gives the lease back; when the engine cannot be used it falls back to direct measurement, a
 * WebSocket handshake for ws and httpupgrade and Tcping for the rest. Batches are spread over a
 * few worker coroutines that draw positions from one shared cursor. The public methods are thin:
 * they hand the shared context to free coroutines, which keep it alive themselves.
 */
#include "latency/RealPing.h"

#include "latency/PingAnswers.h"
#include "latency/PingService.h"
#include "latency/SignalGate.h"
#include "latency/Tcping.h"
#include "profiles/ConfigParser.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <algorithm>
#include <exception>
#include <vector>

namespace zelvo {

namespace {

using Context = RealPing::Context;
using ContextPtr = std::shared_ptr<const Context>;
using Latencies = RealPing::Latencies;

// Used only for WebSocket keys.
QRandomGenerator &rng()
{
    static QRandomGenerator generator(QRandomGenerator::global()->generate());
    return generator;
}

// Tested at full width, before the cast to quint16: 65536 would otherwise wrap to port 0.
bool usablePort(qint64 port) { return port > 0 && port <= 65535; }

// Cleans a socket up on every way out of a measurement.
struct SocketCloser {
    QAbstractSocket *socket;
    ~SocketCloser() { socket->abort(); }
};

// Connecting, TLS and the answer each have their own time limit, but the reported delay runs only
// from sending the upgrade request to the answer that decides it.
QCoro::Task<PingResult> wsHandshakeImpl(ContextPtr ctx, ProxyProfile profile)
{
    // The reference stays valid across the waits because this coroutine's own copy of ctx keeps
    // the context alive.
    const RealPing::Options &options = ctx->options;
    if (!usablePort(profile.port))
        co_return PingResult::failed(pingError::invalidConfig());
    QSslSocket socket;
    // Locals are destroyed in reverse order: the gate first, then this closer aborts the socket,
    // and the socket itself goes last.
    SocketCloser closer{&socket};
    SignalGate gate;
    gate.watch(&socket, &QAbstractSocket::stateChanged);
    gate.watch(&socket, &QAbstractSocket::errorOccurred);
    gate.watch(&socket, &QIODevice::readyRead);
    gate.watch(&socket, &QSslSocket::encrypted);

    socket.connectToHost(profile.server, quint16(profile.port));
    const QDeadlineTimer connectDeadline(options.wsConnect);
    // After connectToHost, UnconnectedState means the attempt has ended, not that it has yet to
    // begin. The signals only wake the loop; the state decides.
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            co_return PingResult::failed(socketFailureText(socket));
        // The state is checked again after an expired wait, so a connection made at the last
        // moment still counts.
        if (!co_await gate.wait(connectDeadline) && socket.state() != QAbstractSocket::ConnectedState)
            co_return PingResult::failed(QStringLiteral("connection timed out"));
    }

    if (profile.tls) {
        // The name the certificate is checked against: a non-empty SNI, else the host if one is
        // set, else the server address. The Host header below prefers them the other way round:
        // with SNI "a" and host "b", the check uses "a" and the header says "b".
        QString name = profile.server;
        if (profile.sni && !profile.sni->isEmpty())
            name = *profile.sni;
        else if (profile.host)
            name = *profile.host;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The request below is HTTP/1.1 text, so no other protocol may be negotiated; a server
        // that chose HTTP/2 could not read it.
        tls.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
        // A non-empty list replaces the default authorities rather than adding to them.
        if (!options.caCertificates.isEmpty())
            tls.setCaCertificates(options.caCertificates);
        tls.setPeerVerifyMode(profile.allowInsecure ? QSslSocket::VerifyNone : QSslSocket::VerifyPeer);
        socket.setSslConfiguration(tls);
        socket.setPeerVerifyName(name);
        socket.startClientEncryption();
        const QDeadlineTimer tlsDeadline(options.wsTls);
        while (!socket.isEncrypted()) {
            if (socket.state() == QAbstractSocket::UnconnectedState)
                co_return PingResult::failed(socketFailureText(socket));
            if (!co_await gate.wait(tlsDeadline) && !socket.isEncrypted())
                co_return PingResult::failed(QStringLiteral("TLS handshake timed out"));
        }
    }

    QString hostHeader = profile.server;
    if (profile.host && !profile.host->isEmpty())
        hostHeader = *profile.host;
    else if (profile.sni && !profile.sni->isEmpty())
        hostHeader = *profile.sni;
    const QString path = profile.path && !profile.path->isEmpty() ? *profile.path : QStringLiteral("/");
    // RFC 6455 asks for a 16-byte random nonce, which base64 turns into 24 characters.
    QByteArray key(16, Qt::Uninitialized);
    for (char &byte : key)
        byte = char(rng().bounded(256));

    QElapsedTimer watch;
    watch.start();
    const QString request = QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1\r\nHost: ") + hostHeader +
                            QStringLiteral("\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ") +
                            QString::fromLatin1(key.toBase64()) +
                            QStringLiteral("\r\nSec-WebSocket-Version: 13\r\n\r\n");
    socket.write(request.toUtf8());
    socket.flush();

    // Each byte of the answer is one character of the buffer.
    QString buffer;
    // One limit for the whole answer: bytes that trickle in do not extend it.
    const QDeadlineTimer answerDeadline(options.wsAnswer);
    while (true) {
        // Waiting bytes are read before the state is looked at, so a server that answers and
        // closes at once is judged by its answer, not by the closing.
        if (socket.bytesAvailable() > 0) {
            buffer += QString::fromLatin1(socket.readAll());
            if (auto decided = decideHandshake(buffer, int(watch.elapsed())))
                co_return *decided;
            continue;
        }
        if (socket.state() == QAbstractSocket::UnconnectedState || socket.state() == QAbstractSocket::ClosingState) {
            const auto error = socket.error();
            // UnknownSocketError is what a socket reports when no error was recorded, so both
            // cases mean the connection ended without a result.
            if (error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError)
                co_return PingResult::failed(pingError::closed());
            co_return PingResult::failed(socketFailureText(socket));
        }
        // Bytes or a state change that arrive as the limit runs out get another pass through the
        // loop instead of counting as a timeout.
        if (!co_await gate.wait(answerDeadline) && socket.bytesAvailable() == 0 &&
            socket.state() == QAbstractSocket::ConnectedState)
            co_return PingResult::failed(pingError::timeout());
    }
}

QCoro::Task<PingResult> pingConfigResultImpl(ContextPtr ctx, QString text)
{
    const auto profile = ConfigParser::parse(text);
    if (!profile || profile->server.isEmpty() || !usablePort(profile->port))
        co_return PingResult::failed(pingError::invalidConfig());
    if (profile->network == QLatin1String("ws") || profile->network == QLatin1String("httpupgrade"))
        co_return co_await wsHandshakeImpl(ctx, *profile);
    co_return co_await Tcping::pingResult(profile->server, profile->port, ctx->options.tcpConnect);
}

// The state the workers of one batch share. It is touched only between waits.
struct Batch {
    QStringList texts;
    Latencies results;
    // The next position to hand out. It ends beyond the list, since each worker that finds nothing
    // left also advances it: 3 texts and 2 workers can leave it at 5.
    qsizetype cursor = 0;
    bool halted = false; // a worker failed: the others take nothing new
    RealPing::OnResult onResult;
    RealPing::ShouldCancel shouldCancel;
};

enum class Path { engine, direct };

// The position must be the text's index in the list the engine was started with, as tags are
// looked up by it. On the engine path, a text without a tag, or a service that is gone, falls back
// to Tcping.
QCoro::Task<std::optional<int>> measure(ContextPtr ctx, PingService *service, Path path, qsizetype i, QString text)
{
    if (path == Path::engine) {
        if (service && service->tagFor(i))
            co_return co_await service->delay(i);
        co_return co_await Tcping::pingConfig(text, ctx->options.tcpConnect);
    }
    co_return (co_await pingConfigResultImpl(ctx, text)).delay;
}

QCoro::Task<> worker(ContextPtr ctx, QPointer<PingService> service, Path path, std::shared_ptr<Batch> batch)
{
    // Halting and cancelling are checked only before a text is taken; a measurement under way is
    // finished, stored and reported.
    while (!batch->halted) {
        if (batch->shouldCancel && batch->shouldCancel())
            co_return;
        // The position is claimed before the wait below, so no other worker can take the same
        // text.
        const qsizetype i = batch->cursor++;
        if (i >= batch->texts.size())
            co_return;
        const std::optional<int> latency = co_await measure(ctx, service.data(), path, i, batch->texts[i]);
        batch->results[i] = latency;
        if (batch->onResult)
            batch->onResult(int(i), latency);
    }
}

int workersFor(const Context &ctx, qsizetype n)
{
    // At least one worker, and no more than there are texts: a limit of 10 gives 3 workers for 3
    // texts, and a limit of 0 gives 1.
    return int(std::clamp<qsizetype>(std::min<qsizetype>(ctx.options.maxWorkers, n), 1, std::max<qsizetype>(n, 1)));
}

// Runs the workers of a batch and waits for all of them; the first failure is passed on once
// every worker has ended.
QCoro::Task<Latencies> runWorkers(ContextPtr ctx, QPointer<PingService> service, Path path,
                                  std::shared_ptr<Batch> batch)
{
    std::vector<QCoro::Task<>> workers;
    const int count = workersFor(*ctx, batch->texts.size());
    workers.reserve(size_t(count));
    // QCoro tasks start when called, so the workers already overlap here; the loop below only
    // collects them.
    for (int w = 0; w < count; ++w)
        workers.push_back(worker(ctx, service, path, batch));
    std::exception_ptr failure;
    for (auto &w : workers) {
        try {
            co_await w;
        } catch (...) {
            // Leaving at the first failure would let the caller stop the engine while other
            // workers still measure on it.
            batch->halted = true;
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return batch->results;
}

QCoro::Task<Latencies> handshakeBatchImpl(ContextPtr ctx, QStringList texts, Latencies results,
                                          RealPing::OnResult onResult, RealPing::ShouldCancel shouldCancel)
{
    if (texts.isEmpty())
        co_return results;
    auto batch = std::make_shared<Batch>(Batch{texts, std::move(results), 0, false, std::move(onResult),
                                               std::move(shouldCancel)});
    co_return co_await runWorkers(ctx, nullptr, Path::direct, batch);
}

// Awaits work done on the engine, then stops the engine, whether the work succeeded or failed;
// a failure is passed on after the stop.
template<typename T>
QCoro::Task<T> thenStop(QPointer<PingService> service, QCoro::Task<T> work)
{
    // The exception is kept because co_await is not allowed inside a catch block, and the stop has
    // to be awaited.
    std::exception_ptr failure;
    std::optional<T> value;
    try {
        value = co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    if (service)
        co_await service->stop();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value);
}

QCoro::Task<Latencies> pingBatchImpl(ContextPtr ctx, QStringList texts, RealPing::OnResult onResult,
                                     RealPing::ShouldCancel shouldCancel)
{
    Latencies results(texts.size());
    if (texts.isEmpty())
        co_return results;
    QPointer<PingService> service = ctx->service;
    if (!service)
        co_return co_await handshakeBatchImpl(ctx, texts, results, onResult, shouldCancel);

    // One batch at a time on the service: this one waits for the one before it.
    std::optional<PingService::Lease> lease = co_await service->acquire(std::chrono::milliseconds(-1));
    // The service may have been destroyed during the wait, so it is checked again before use.
    if (!lease || !service)
        co_return co_await handshakeBatchImpl(ctx, texts, results, onResult, shouldCancel);
    // The wait may have been long, so a batch cancelled meanwhile starts no engine; its results
    // stay empty and onResult is not called.
    if (shouldCancel && shouldCancel())
        co_return results;

    if (!co_await service->start(texts)) {
        // An engine whose control API never answered is ended now rather than at the next
        // batch: it would hold the control port meanwhile.
        if (service)
            co_await service->stop();
        // Direct measurement does not need the service, so the next batch may have it meanwhile.
        lease.reset();
        co_return co_await handshakeBatchImpl(ctx, texts, results, onResult, shouldCancel);
    }

    auto batch = std::make_shared<Batch>(Batch{texts, std::move(results), 0, false, std::move(onResult),
                                               std::move(shouldCancel)});
    // The lease is a local of this coroutine, so it is given back only after the engine has been
    // stopped.
    co_return co_await thenStop(service, runWorkers(ctx, service, Path::engine, batch));
}

// Nothing means the engine could not be used for this text; a failed PingResult is a real outcome.
// The service must exist on entry and is checked again after the start.
QCoro::Task<std::optional<PingResult>> engineOne(QPointer<PingService> service, QString text)
{
    QStringList texts;
    texts << text;
    if (co_await service->start(texts) && service && service->tagFor(0))
        co_return co_await service->delayResult(0);
    co_return std::nullopt;
}

QCoro::Task<PingResult> pingOneImpl(ContextPtr ctx, QString text)
{
    QPointer<PingService> service = ctx->service;
    if (!service)
        co_return co_await pingConfigResultImpl(ctx, text);
    // A batch holding the service is waited for only as long as a measurement of its own may
    // take; after that the server is measured directly.
    std::optional<PingService::Lease> lease = co_await service->acquire(ctx->options.serviceWait);
    if (!lease || !service)
        co_return co_await pingConfigResultImpl(ctx, text);
    const std::optional<PingResult> result = co_await thenStop(service, engineOne(service, text));
    lease.reset();
    // A failure the engine reported is final; only an empty result leads to the direct
    // measurement.
    if (result)
        co_return *result;
    co_return co_await pingConfigResultImpl(ctx, text);
}

} // namespace

RealPing::RealPing()
    : RealPing(&PingService::instance())
{
}

RealPing::RealPing(PingService *service)
    : RealPing(service, Options())
{
}

RealPing::RealPing(PingService *service, Options options)
    : m_context(std::make_shared<Context>(Context{std::move(options), service}))
{
}

QCoro::Task<RealPing::Latencies> RealPing::pingBatch(QStringList texts, OnResult onResult, ShouldCancel shouldCancel) const
{
    return pingBatchImpl(m_context, std::move(texts), std::move(onResult), std::move(shouldCancel));
}

QCoro::Task<PingResult> RealPing::pingOne(QString text) const
{
    return pingOneImpl(m_context, std::move(text));
}

QCoro::Task<PingResult> RealPing::pingConfigResult(QString text) const
{
    return pingConfigResultImpl(m_context, std::move(text));
}

QCoro::Task<std::optional<int>> RealPing::pingConfig(QString text) const
{
    // The context is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the end of this statement.
    return [](ContextPtr ctx, QString text) -> QCoro::Task<std::optional<int>> {
        co_return (co_await pingConfigResultImpl(ctx, std::move(text))).delay;
    }(m_context, std::move(text));
}

QCoro::Task<RealPing::Latencies> RealPing::handshakeBatch(QStringList texts, OnResult onResult,
                                                          ShouldCancel shouldCancel) const
{
    // Sized before texts is moved from in the next statement.
    Latencies results(texts.size());
    return handshakeBatchImpl(m_context, std::move(texts), std::move(results), std::move(onResult),
                              std::move(shouldCancel));
}

QCoro::Task<PingResult> RealPing::wsHandshake(ProxyProfile profile) const
{
    return wsHandshakeImpl(m_context, std::move(profile));
}

int RealPing::workerCount(qsizetype n) const
{
    return workersFor(*m_context, n);
}

} // namespace zelvo
