// zelvonet-cli: the app's core from the command line. Every command prints compact JSON and
// works on the same data directory as the GUI.

#include "cli/CliRegistry.h"
#include "shell/AppVersion.h"
#include "util/Allocator.h"
#include "util/PrivateFile.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace zelvo;

namespace {

// The command lines come from the registry, so a command registered in main() is listed here with
// its own usage text and nothing else to edit.
void printHelp(const cli::Registry &registry)
{
    QString text = QStringLiteral(
        "Usage: zelvonet-cli COMMAND [ARGS...]\n"
        "\n"
        "Zelvonet from the command line. Every command prints compact JSON on standard output;\n"
        "bad usage prints one line on standard error and exits with 2.\n"
        "\n"
        "Wherever a command takes a config TEXT, \"-\" reads it from standard input instead: arguments\n"
        "are visible to every local user (ps, /proc), so pass anything with credentials that way,\n"
        "e.g. zelvonet-cli connect - < my-config.txt\n"
        "\n"
        "  --version           print {\"version\": ...}\n"
        "  --help              print this text\n");
    for (const cli::Command &c : registry.commands())
        text += QStringLiteral("  %1\n").arg(c.usage);
    std::fputs(text.toUtf8().constData(), stdout);
}

// Turns a command's result into the process exit code. Both parameters are copied into the
// coroutine frame and so outlive the lambda in main() that passes them. The pointed-to command
// isn't copied: it depends on main()'s registry, which lives until app.exec() has returned.
QCoro::Task<> runCommand(const cli::Command *command, QStringList args)
{
    const int rc = co_await command->run(std::move(args));
    // Makes app.exec() in main() return rc, so the event loop must already be running here.
    QCoreApplication::exit(rc);
}

} // namespace

int main(int argc, char *argv[])
{
    tuneAllocator();
    // Nothing this process creates is writable by group or others: the data directory refuses
    // such files.
    restrictCreationMode();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelvonet"));
    QCoreApplication::setApplicationVersion(appVersion());

    cli::Registry registry;
    cli::registerCoreCommands(registry);
    cli::registerProfileCommands(registry);
    cli::registerL10nCommands(registry);
    cli::registerEngineCommands(registry);
    cli::registerLatencyCommands(registry);
    cli::registerTunnelCommands(registry);
    cli::registerLibraryCommands(registry);
    cli::registerQrCommands(registry);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printHelp(registry);
        // The same text is a success when asked for and a usage error when no command was given.
        return args.isEmpty() ? cli::kUsage : cli::kOk;
    }
    if (args.first() == QLatin1String("--version")) {
        OJson out = OJson::object();
        out["version"] = appVersion().toStdString();
        cli::printJson(out);
        return cli::kOk;
    }
    const cli::Command *command = registry.find(args.first());
    if (!command) {
        cli::printError(QStringLiteral("unknown command \"%1\" (see --help)").arg(args.first()));
        return cli::kUsage;
    }
    args.removeFirst();
    // Deferred into the event loop because exit() before exec() has no effect: a command that
    // finishes without suspending would otherwise leave the process running. The task can be
    // dropped, as a QCoro task starts at once and goes on without its handle.
    QTimer::singleShot(0, &app, [command, args] { runCommand(command, args); });
    return app.exec();
}
