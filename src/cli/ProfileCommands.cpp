// Commands that show how config texts are read: parse, connkey and manual.

#include "cli/CliRegistry.h"
#include "profiles/ConfigParser.h"
#include "profiles/ManualConfig.h"

namespace zelvo::cli {

namespace {

// The single TEXT argument ("-" reads standard input); nothing after a usage error.
std::optional<QString> textArgument(const QStringList &args, const QString &usage)
{
    // Exactly one argument must be left here, so the caller has to take its own switches out
    // first.
    if (args.size() != 1) {
        printError(QStringLiteral("usage: %1").arg(usage));
        return std::nullopt;
    }
    return args.first() == u"-" ? readStdin() : args.first();
}

// --list counts only as the first argument: "parse TEXT --list" leaves two arguments and ends in
// the usage error.
QCoro::Task<int> runParse(QStringList args)
{
    const QString usage = QStringLiteral("parse [--list] TEXT");
    const bool list = !args.isEmpty() && args.first() == u"--list";
    if (list)
        args.removeFirst();
    const std::optional<QString> text = textArgument(args, usage);
    if (!text)
        co_return kUsage;
    if (list) {
        OJson out = OJson::array();
        // Prints an array even when the text yields no profile, in which case it is empty.
        for (const ProxyProfile &p : ConfigParser::parseSubscription(*text))
            out.push_back(profileToJson(p));
        printJson(out);
    } else {
        // A text that is not understood prints null and still exits with kOk, so a script has to
        // look at the output and not at the exit code.
        const std::optional<ProxyProfile> p = ConfigParser::parse(*text);
        printJson(p ? profileToJson(*p) : OJson(nullptr));
    }
    co_return kOk;
}

QCoro::Task<int> runConnKey(QStringList args)
{
    const std::optional<QString> text = textArgument(args, QStringLiteral("connkey TEXT"));
    if (!text)
        co_return kUsage;
    // Printed as a JSON string, so the key comes out quoted and escaped.
    printJson(OJson(toStd(connKey(*text))));
    co_return kOk;
}

QCoro::Task<int> runManual(QStringList args)
{
    const std::optional<QString> text = textArgument(args, QStringLiteral("manual TEXT"));
    if (!text)
        co_return kUsage;
    // All three keys are set to null first, so the output has the same shape in each case. A text
    // that gives no form leaves them all null.
    OJson out = OJson::object();
    out["json"] = nullptr;
    out["link"] = nullptr;
    out["error"] = nullptr;
    if (const std::optional<ManualConfig> form = ManualConfig::fromUri(*text)) {
        out["json"] = form->toJson();
        // The form is printed even when it cannot be written back as a link; then "link" stays
        // null and "error" holds the reason. At most one of the two is set.
        const ShareUriResult link = form->toShareUri();
        if (link.uri)
            out["link"] = toStd(*link.uri);
        else
            out["error"] = toStd(link.error);
    }
    printJson(out);
    co_return kOk;
}

} // namespace

void registerProfileCommands(Registry &registry)
{
    registry.add({QStringLiteral("parse"),
                  QStringLiteral("parse [--list] TEXT  the profile of a config text (--list: every profile of a "
                                 "subscription body); TEXT - reads standard input"),
                  runParse});
    registry.add({QStringLiteral("connkey"),
                  QStringLiteral("connkey TEXT         the connection key of a config text (TEXT -: stdin)"),
                  runConnKey});
    registry.add({QStringLiteral("manual"),
                  QStringLiteral("manual TEXT          the editor form of a link as JSON, the link written back "
                                 "from it, or its error (TEXT -: stdin)"),
                  runManual});
}

} // namespace zelvo::cli
