/*
 * Builds an ordered list of places where the engine may be installed, picks the first usable one,
 * and makes random secrets for its control API. One internal list feeds both the public listing
 * and the lookup, so they agree on order and content. The list is rebuilt on each call, so a
 * changed variable or a newly installed engine counts at the next lookup. The QCoreApplication
 * must exist by then, since it supplies the executable's folder.
 */
#include "engine/EngineLocator.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

namespace zelvo {

QString singboxFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("sing-box.exe");
#else
    return QStringLiteral("sing-box");
#endif
}

namespace {

#ifdef Q_OS_WIN
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif
// Where a packaged build keeps the engine among its installed asset files.
const QString kAssetDir = QStringLiteral("resources");

QString joined(std::initializer_list<QString> parts)
{
    QString out;
    for (const QString &p : parts) {
        if (!out.isEmpty())
            out += QLatin1Char(kSep);
        out += p;
    }
    return out;
}

QStringList pathFolders()
{
    QStringList folders;
    const QStringList entries = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (QString entry : entries) {
#ifdef Q_OS_WIN
        // Windows allows quoted entries, as in "C:\Program Files\x".
        if (entry.size() >= 2 && entry.startsWith(QLatin1Char('"')) && entry.endsWith(QLatin1Char('"')))
            entry = entry.mid(1, entry.size() - 2);
#endif
        // Tested after the quotes are gone, because a quoted absolute path would look relative and
        // be dropped.
        if (entry.isEmpty() || QDir::isRelativePath(entry))
            continue;
        // "/usr/bin/" and "/usr/bin" are one folder.
        folders << QDir::toNativeSeparators(QDir::cleanPath(entry));
    }
    return folders;
}

struct Candidate {
    QString path;
    bool mustBeExecutable = false; // found through PATH, where a shell would want it runnable
};

QList<Candidate> candidates()
{
    const QString name = singboxFileName();
    QList<Candidate> out;
    // Duplicates are found by exact string comparison, and the first entry wins together with its
    // flag: if this executable's folder is also on PATH, the engine there is accepted without the
    // executable check.
    const auto add = [&out](const QString &path, bool mustBeExecutable) {
        for (const Candidate &c : std::as_const(out)) {
            if (c.path == path)
                return;
        }
        out.append({path, mustBeExecutable});
    };
    if (const QString fromEnv = qEnvironmentVariable("ZELVO_SINGBOX"); !fromEnv.isEmpty())
        add(fromEnv, false);
    const QString exeDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    add(joined({exeDir, name}), false);
    add(joined({exeDir, QStringLiteral("data"), kAssetDir, QStringLiteral("assets"), QStringLiteral("bin"), name}), false);
    for (const QString &folder : pathFolders())
        add(joined({folder, name}), true);
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (!home.isEmpty())
        add(joined({home, QStringLiteral("go"), QStringLiteral("bin"), name}), false);
    return out;
}

} // namespace

QStringList singboxCandidates()
{
    QStringList paths;
    for (const Candidate &c : candidates())
        paths << c.path;
    return paths;
}

std::optional<QString> resolveSingbox()
{
    for (const Candidate &c : candidates()) {
        const QFileInfo info(c.path);
        // A ZELVO_SINGBOX that names no existing file isn't an error; the search goes on to the
        // next place. A folder with the engine's name is passed over.
        if (info.isFile() && (!c.mustBeExecutable || info.isExecutable()))
            return c.path;
    }
    return std::nullopt;
}

QString newSecret()
{
    quint32 words[8];
    // 8 words of 4 bytes are 32 bytes, which toHex() turns into 64 digits.
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

} // namespace zelvo
