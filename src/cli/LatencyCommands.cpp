// Latency measurement from the command line.

#include "cli/CliRegistry.h"
#include "latency/RealPing.h"

#include <QFile>
#include <csignal>

namespace zelvo::cli {

namespace {

// Written by the signal handler and polled by shouldCancel during a batch. A volatile sig_atomic_t
// is a type that a handler may set while normal code is running.
volatile std::sig_atomic_t g_interrupted = 0;

// Only sets the flag, because very little else is allowed inside a signal handler.
void onInterrupt(int) { g_interrupted = 1; }

// The first Ctrl-C stops starting new measurements (running ones finish and the ping engine is
// ended properly); the handler is then gone, so a second one ends the program at once.
void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    // The reset applies to each signal separately: after a first SIGINT, a first SIGTERM still
    // reaches onInterrupt.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A missing delay or error is written as null, so every line has the same three keys.
void printResult(int index, std::optional<int> delay, const std::optional<QString> &error)
{
    OJson line = OJson::object();
    line["index"] = index;
    line["delay"] = delay ? OJson(*delay) : OJson(nullptr);
    line["error"] = error ? OJson(toStd(*error)) : OJson(nullptr);
    printJson(line);
}

QCoro::Task<int> pingCommand(QStringList argv)
{
    static const QString usage = QStringLiteral("usage: ping [--direct] TEXT... | ping [--direct] --file FILE");
    bool direct = false;
    QString file;
    QStringList texts;
    for (qsizetype i = 0; i < argv.size(); ++i) {
        const QString &a = argv[i];
        if (a == QLatin1String("--direct")) {
            direct = true;
        } else if (a == QLatin1String("--file")) {
            if (i + 1 >= argv.size()) {
                printError(QStringLiteral("--file needs a value"));
                co_return kUsage;
            }
            // Each further --file replaces the one before it.
            file = argv[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            printError(QStringLiteral("unknown option %1").arg(a));
            co_return kUsage;
        } else {
            // Standard input becomes one text however many lines it has; only --file splits its
            // content into lines.
            texts << (a == QLatin1String("-") ? readStdin().trimmed() : a);
        }
    }
    if (!file.isEmpty()) {
        // Texts and a file cannot be mixed, as the printed index would then have no single list to
        // refer to.
        if (!texts.isEmpty()) {
            printError(usage);
            co_return kUsage;
        }
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(file, in.errorString()));
            co_return kUsage;
        }
        // Blank lines are dropped before the index is assigned: a file with "a", an empty line and
        // "b" reports a as 0 and b as 1. Trimming also removes the carriage return of Windows line
        // ends.
        for (const QString &line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                texts << line.trimmed();
        }
    }
    // Also reached when the file holds nothing but blank lines.
    if (texts.isEmpty()) {
        printError(usage);
        co_return kUsage;
    }

    // Installed only after the input is read, so Ctrl-C while waiting on standard input still has
    // its usual effect.
    catchInterrupts();
    const RealPing ping;
    bool anyDelay = false;
    // A single text uses the calls that return a PingResult and so can report why it failed. The
    // batch callback passes only an index and a delay, so its lines have a null error.
    if (texts.size() == 1) {
        // (No co_await inside a conditional expression: GCC 12 destroys its result twice.)
        PingResult result;
        if (direct)
            result = co_await ping.pingConfigResult(texts.first());
        else
            result = co_await ping.pingOne(texts.first());
        printResult(0, result.delay, result.error);
        co_return result.delay ? kOk : kFailed;
    }
    // One measured delay is enough for exit code kOk, whatever the other texts gave. The flag is
    // captured by reference, which holds because the batch is awaited before this coroutine
    // returns.
    const auto onResult = [&anyDelay](int index, std::optional<int> delay) {
        anyDelay = anyDelay || delay.has_value();
        printResult(index, delay, std::nullopt);
    };
    const auto shouldCancel = [] { return g_interrupted != 0; };
    if (direct)
        co_await ping.handshakeBatch(texts, onResult, shouldCancel);
    else
        co_await ping.pingBatch(texts, onResult, shouldCancel);
    co_return anyDelay ? kOk : kFailed;
}

} // namespace

void registerLatencyCommands(Registry &registry)
{
    registry.add({QStringLiteral("ping"),
                  QStringLiteral("ping [--direct] TEXT... | --file FILE   latency of configs, one JSON line per result as it "
                                 "arrives (index among the texts or non-empty lines, delay in ms, error); --direct "
                                 "measures the servers without the ping engine; exits 1 when nothing answered (TEXT -: stdin)"),
                  pingCommand});
}

} // namespace zelvo::cli
