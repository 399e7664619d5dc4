// Commands that turn configs into tunnel engine configurations.

#include "cli/CliRegistry.h"
#include "engine/SingBoxBuilder.h"
#include "engine/SingBoxOutbound.h"
#include "profiles/ConfigParser.h"

#include <QFile>

namespace zelvo::cli {

namespace {

// An argument of exactly "-" is replaced by standard input; any other argument is used as it
// stands.
QString textArg(const QString &arg) { return arg == QLatin1String("-") ? readStdin() : arg; }

// Splits "--name value" options and "--flag" switches from positional arguments.
struct Args {
    QStringList positional;
    // A repeated option keeps its last value, since insert replaces the earlier one.
    QHash<QString, QString> values;
    QSet<QString> flags;
    // Set at the first bad argument, which also ends the parsing. The other members are then only
    // partly filled, so the commands check this before they use them.
    QString error;

    // Known options are matched first, then anything else starting with "--" is refused, and the
    // rest is positional. A lone "-" therefore counts as positional and can stand for standard
    // input.
    Args(const QStringList &args, const QSet<QString> &valueOptions, const QSet<QString> &flagOptions)
    {
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            if (valueOptions.contains(a)) {
                if (i + 1 >= args.size()) {
                    error = QStringLiteral("%1 needs a value").arg(a);
                    return;
                }
                // The value is taken without being looked at, so "--tag --fragment" makes
                // "--fragment" the tag and sets no flag.
                values.insert(a, args[++i]);
            } else if (flagOptions.contains(a)) {
                flags.insert(a);
            } else if (a.startsWith(QLatin1String("--"))) {
                error = QStringLiteral("unknown option %1").arg(a);
                return;
            } else {
                positional << a;
            }
        }
    }
};

QCoro::Task<int> outboundCommand(QStringList argv)
{
    const Args args(argv, {QStringLiteral("--tag"), QStringLiteral("--mux")}, {QStringLiteral("--fragment")});
    if (!args.error.isEmpty() || args.positional.size() != 1) {
        printError(args.error.isEmpty() ? QStringLiteral("usage: outbound TEXT --tag TAG [--fragment] [--mux PROTOCOL]") : args.error);
        co_return kUsage;
    }
    const auto profile = ConfigParser::parse(textArg(args.positional.first()));
    if (!profile) {
        printError(QStringLiteral("the text is not a config this app understands"));
        co_return kUsage;
    }
    // The tag falls back to "proxy" when --tag is not given.
    const QString tag = args.values.value(QStringLiteral("--tag"), QStringLiteral("proxy"));
    // A WireGuard profile is written as an endpoint, which takes only the tag: --fragment and
    // --mux are accepted but have no effect there. One that carries a raw outbound takes the other
    // branch. In that branch the presence of --mux switches multiplexing on, and "h2mux" only
    // fills the protocol argument when the option is absent.
    if (profile->type == ProxyType::wireguard && !profile->rawOutbound)
        printJson(toSingBoxEndpoint(*profile, tag));
    else
        printJson(toSingBoxOutbound(*profile, tag, args.flags.contains(QStringLiteral("--fragment")),
                                    args.values.contains(QStringLiteral("--mux")),
                                    args.values.value(QStringLiteral("--mux"), QStringLiteral("h2mux"))));
    co_return kOk;
}

QCoro::Task<int> buildCommand(QStringList argv)
{
    const Args args(argv, {QStringLiteral("--settings")}, {});
    if (!args.error.isEmpty() || args.positional.size() != 1) {
        printError(args.error.isEmpty() ? QStringLiteral("usage: build TEXT [--settings FILE]") : args.error);
        co_return kUsage;
    }
    // Without --settings the configuration is built from a default AppSettings; a settings file
    // replaces the whole record.
    AppSettings settings;
    // The settings are read before the text, so a bad settings file ends the command before
    // standard input is touched.
    if (args.values.contains(QStringLiteral("--settings"))) {
        QFile file(args.values.value(QStringLiteral("--settings")));
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read the settings file: %1").arg(file.errorString()));
            co_return kUsage;
        }
        const auto json = parseJson(QString::fromUtf8(file.readAll()));
        // Text that is not JSON and JSON that is not a settings record both end up as nullopt here
        // and share one message.
        const auto read = json ? AppSettings::fromJson(*json) : std::nullopt;
        if (!read) {
            printError(QStringLiteral("the settings file is not a readable settings record"));
            co_return kUsage;
        }
        settings = *read;
    }
    const auto profile = ConfigParser::parse(textArg(args.positional.first()));
    if (!profile) {
        printError(QStringLiteral("the text is not a config this app understands"));
        co_return kUsage;
    }
    printJson(SingBoxBuilder::build(BuildOptions::fromSettings(settings), *profile));
    co_return kOk;
}

// Takes no options: every argument is a config text, even one that starts with "--".
QCoro::Task<int> buildPingCommand(QStringList argv)
{
    if (argv.isEmpty()) {
        printError(QStringLiteral("usage: build-ping TEXT..."));
        co_return kUsage;
    }
    // A text that does not parse stays in the list as an empty optional, so positions match the
    // arguments. Three texts with a bad second one give profile, nullopt, profile, and the command
    // still goes on to build.
    QList<std::optional<ProxyProfile>> profiles;
    for (const QString &a : argv)
        profiles << ConfigParser::parse(textArg(a));
    printJson(SingBoxBuilder::buildPing(profiles));
    co_return kOk;
}

} // namespace

void registerEngineCommands(Registry &registry)
{
    registry.add({QStringLiteral("outbound"),
                  QStringLiteral("outbound TEXT --tag TAG [--fragment] [--mux PROTOCOL]   engine outbound (or WireGuard endpoint) of a config (TEXT -: stdin)"),
                  outboundCommand});
    registry.add({QStringLiteral("build"),
                  QStringLiteral("build TEXT [--settings FILE]   the tunnel configuration for a config and settings (TEXT -: stdin)"),
                  buildCommand});
    registry.add({QStringLiteral("build-ping"),
                  QStringLiteral("build-ping TEXT...   the ping configuration for configs, with their tags (TEXT -: stdin)"), buildPingCommand});
}

} // namespace zelvo::cli
