/*
 * Looks up commands by exact name and handles the tool's standard streams, flushing after each
 * write.
 */
#include "cli/CliRegistry.h"

#include <QFile>
#include <cstdio>

namespace zelvo::cli {

// The first of two equal names wins. The pointer refers into the vector, so a later add() may
// invalidate it.
const Command *Registry::find(const QString &name) const
{
    for (const Command &c : m_commands) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

void printJson(const OJson &json)
{
    // Invalid UTF-8 is replaced, where the default handler would throw.
    const std::string text = json.dump(-1, ' ', false, OJson::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printError(const QString &line)
{
    const QByteArray text = line.toUtf8();
    std::fprintf(stderr, "zelvonet-cli: %s\n", text.constData());
    std::fflush(stderr);
}

QString readStdin()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll());
}

void registerCoreCommands(Registry &) {}

} // namespace zelvo::cli
