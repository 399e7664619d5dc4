/*
 * Prints the string table of one language as a single JSON object and registers the command that
 * does so. The language is checked against kLanguages before a Strings object is made for it, then
 * each key is looked up in turn.
 */
#include "cli/CliRegistry.h"

#include "l10n/StringTable.h"
#include "l10n/Strings.h"

#include <algorithm>

namespace zelvo::cli {

namespace {

// strings [LANG]: every text of one language as {key: text}, in table order.
QCoro::Task<int> runStrings(QStringList args)
{
    if (args.size() > 1) {
        printError(QStringLiteral("usage: strings [LANG]"));
        co_return kUsage;
    }
    const QString language = args.isEmpty() ? QStringLiteral("en") : args.first();
    // The comparison is exact, so "EN" is refused while "en" is accepted.
    const bool known = std::any_of(kLanguages.begin(), kLanguages.end(),
                                   [&](const char *code) { return language == QLatin1String(code); });
    if (!known) {
        printError(QStringLiteral("unknown language \"%1\" (one of en, fa, ru, zh, de, es)").arg(language));
        co_return kUsage;
    }
    const Strings strings(language);
    // Filled in the order Strings::keys() gives.
    OJson out = OJson::object();
    for (const QString &key : Strings::keys())
        out[toStd(key)] = toStd(strings.t(key));
    printJson(out);
    co_return kOk;
}

} // namespace

void registerL10nCommands(Registry &registry)
{
    registry.add({QStringLiteral("strings"),
                  QStringLiteral("strings [LANG]      print the string table of one language (en, fa, ru, zh, de, es; "
                                 "default en) as {key: text}"),
                  runStrings});
}

} // namespace zelvo::cli
