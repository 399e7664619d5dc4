/*
 * Vets a JSON engine configuration in place, so that the file names under the members it knows
 * stay within one directory. vetEngineConfig hands the tree to a Vetter, which first handles
 * members whose meaning depends on their position, then walks the tree by key name. Both passes
 * send names to filePath, which records a refusal or turns a relative name into an absolute one.
 * The first refusal is the result; an empty optional means the configuration was accepted, in its
 * rewritten form.
 */
#include "service/EngineConfigGuard.h"

#include <QDir>

#include <string_view>

namespace zelvo::service {

namespace {

constexpr qsizetype kQuotedMax = 120; // characters of a refused name quoted in the reason

// Builds the dotted label shown in refusals: "route" and "geoip" give "route.geoip". At the root,
// where `where` is empty, the key stands alone without a leading dot.
QString member(const QString &where, const char *key)
{
    const QString name = QString::fromUtf8(key);
    return where.isEmpty() ? name : where + QLatin1Char('.') + name;
}

QString member(const QString &where, const std::string &key) { return member(where, key.c_str()); }

QString element(const QString &where, std::size_t index)
{
    return where + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

QString quoted(const QString &text)
{
    QString shown = text.size() > kQuotedMax ? text.left(kQuotedMax) + QChar(0x2026) : text;
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool isObject(const OJson &j, const char *key)
{
    // find gives end() when j is not an object, so a parent of another type yields false. Callers
    // test this before using operator[], which would insert a missing key.
    const auto it = j.find(key);
    return it != j.end() && it->is_object();
}

bool isArray(const OJson &j, const char *key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_array();
}

bool hasSuffix(const std::string &text, std::string_view suffix)
{
    // The strict size test wants something before the suffix: "cert_path" ends in "_path" here,
    // the bare key "_path" does not.
    return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A name the engine would take as rooted somewhere, on any platform: "/x", "\x", "C:...".
bool isRooted(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    return name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter();
}

class Vetter
{
public:
    // cleanPath drops a trailing slash, which inside() relies on when it appends its own.
    explicit Vetter(const QString &workDir) : m_workDir(QDir::cleanPath(workDir)) {}

    std::optional<QString> refusal;

    void vet(OJson &config)
    {
        if (!config.is_object()) {
            refuse(QStringLiteral("the configuration is not a JSON object"));
            return;
        }
        topLevel(config);
        // A refusal in the first pass skips the second, so a refused configuration may be left
        // partly rewritten.
        if (!refusal)
            walk(config, QString());
    }

private:
    QString m_workDir;

    void refuse(const QString &why)
    {
        // Later reasons are dropped, so loops that run on after a refusal cannot replace the first
        // one.
        if (!refusal)
            refusal = why;
    }

    bool inside(const QString &cleaned) const
    {
#ifdef Q_OS_WIN
        constexpr Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
        constexpr Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
        // The added slash stops a sibling with the same beginning from matching: with "/a/b" as
        // the directory, "/a/b/x" is inside and "/a/bc" is not. The directory itself counts as
        // inside.
        return cleaned.compare(m_workDir, cs) == 0 || cleaned.startsWith(m_workDir + QLatin1Char('/'), cs);
    }

    // A member naming a file or directory (one name, or a list of them).
    void filePath(OJson &value, const QString &where)
    {
        if (value.is_array()) {
            for (std::size_t i = 0; i < value.size() && !refusal; ++i)
                filePath(value[i], element(where, i));
            return;
        }
        if (!value.is_string())
            return; // not a name: the engine refuses the type itself
        const QString name = fromStd(value.get<std::string>());
        if (name.isEmpty())
            return; // unset
        // C file functions stop at a NUL, so the name checked here could differ from the name
        // opened.
        if (name.contains(QChar(0))) {
            refuse(QStringLiteral("%1 is not a file name").arg(where));
            return;
        }
        // A rooted name must not be joined to the directory: "/etc/x" would become "/w/etc/x" and
        // pass, while the engine would still open "/etc/x". With "/w" as the directory,
        // "sub/../x.db" cleans to "/w/x.db", and "../x" cleans to "/x" and is refused.
        const bool rooted = isRooted(name);
        const QString cleaned = QDir::cleanPath(rooted ? name : m_workDir + QLatin1Char('/') + name);
        if (!inside(cleaned)) {
            refuse(QStringLiteral("%1 names %2, outside the engine's own directory: run by the service, "
                                  "the engine reads and writes files only there")
                       .arg(where, quoted(name)));
            return;
        }
        // Made absolute, the name no longer depends on the engine's current directory. A rooted
        // name that passed stays as written.
        if (!rooted)
            value = toStd(cleaned);
    }

    // The members whose meaning depends on where they stand: "path" is a file only here, and
    // "output" only in the log.
    void topLevel(OJson &config)
    {
        if (isObject(config, "log")) {
            OJson &log = config["log"];
            if (const auto it = log.find("output"); it != log.end()) {
                // The engine's own names for its standard streams.
                const bool stream = it->is_string() && (*it == "stdout" || *it == "stderr");
                if (!stream)
                    filePath(*it, QStringLiteral("log.output"));
            }
        }
        if (isObject(config, "dns") && isArray(config["dns"], "servers")) {
            OJson &servers = config["dns"]["servers"];
            for (std::size_t i = 0; i < servers.size(); ++i) {
                OJson &server = servers[i];
                // Servers of other types keep their "path" untouched: a URL path such as
                // "/dns-query" would look rooted and be refused.
                if (server.is_object() && server.value("type", std::string()) == "hosts" && server.contains("path"))
                    filePath(server["path"], member(element(QStringLiteral("dns.servers"), i), "path"));
            }
        }
        if (isObject(config, "route")) {
            OJson &route = config["route"];
            if (isArray(route, "rule_set")) {
                OJson &sets = route["rule_set"];
                for (std::size_t i = 0; i < sets.size(); ++i) {
                    if (sets[i].is_object() && sets[i].contains("path"))
                        filePath(sets[i]["path"], member(element(QStringLiteral("route.rule_set"), i), "path"));
                }
            }
            for (const char *db : {"geoip", "geosite"}) {
                if (isObject(route, db) && route[db].contains("path"))
                    filePath(route[db]["path"], member(member(QStringLiteral("route"), db), "path"));
            }
        }
        if (isObject(config, "experimental")) {
            OJson &experimental = config["experimental"];
            // The service runs the control API itself, with a secret of its own.
            experimental.erase("clash_api");
            if (isObject(experimental, "cache_file")) {
                OJson &cache = experimental["cache_file"];
                const auto path = cache.find("path");
                // A missing path and an empty one count alike: if the cache is enabled, either
                // gets an explicit cache.db in the directory rather than the engine's default
                // place.
                const bool unset = path == cache.end() || (path->is_string() && path->get<std::string>().empty());
                if (!unset)
                    filePath(*path, QStringLiteral("experimental.cache_file.path"));
                else if (cache.value("enabled", false) == true)
                    cache["path"] = toStd(m_workDir + QStringLiteral("/cache.db"));
            }
        }
    }

    // Everywhere else: members whose name says they hold a file or a directory, a program to
    // run, options of another program, or a file server's root.
    void walk(OJson &node, const QString &where)
    {
        if (node.is_array()) {
            for (std::size_t i = 0; i < node.size() && !refusal; ++i)
                walk(node[i], element(where, i));
            return;
        }
        if (!node.is_object())
            return;
        for (auto it = node.begin(); it != node.end() && !refusal; ++it) {
            const std::string &key = it.key();
            OJson &value = it.value();
            const QString here = member(where, key);
            // These special keys come before the suffix test below, since "process_path" and
            // "executable_path" also end in "_path" and would be taken for file names.
            if (key == "process_path" || key == "process_path_regex")
                continue; // what a rule matches, not a file the engine opens
            if (key == "executable_path") {
                if (!(value.is_null() || (value.is_string() && value.get<std::string>().empty())))
                    refuse(QStringLiteral("%1 names a program to run: run by the service, the engine "
                                          "starts no other program").arg(here));
                continue;
            }
            if (key == "torrc") {
                // empty() is true for an empty object or list but not for a string, so even "" is
                // refused here.
                if (!(value.is_null() || value.empty()))
                    refuse(QStringLiteral("%1 passes options to Tor, which can name files and programs: "
                                          "run by the service, the engine takes none").arg(here));
                continue;
            }
            if (key == "masquerade" && value.is_string()) {
                const QString target = fromStd(value.get<std::string>());
                if (target.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
                    refuse(QStringLiteral("%1 serves the files of %2: run by the service, the engine "
                                          "reads files only in its own directory").arg(here, quoted(target)));
                continue;
            }
            // The bare key "directory" lacks the underscore the suffix test wants, so it is vetted
            // here; the object's other members are still walked below.
            if (key == "masquerade" && value.is_object() && value.contains("directory")) {
                filePath(value["directory"], member(here, "directory"));
                if (refusal)
                    continue;
            }
            const bool names = hasSuffix(key, "_path") || hasSuffix(key, "_directory") || hasSuffix(key, "_file");
            // An object under such a key, like "cache_file", is no name and falls through to walk.
            if (names && (value.is_string() || value.is_array())) {
                filePath(value, here);
                continue;
            }
            walk(value, here);
        }
    }
};

} // namespace

// Callers must pass on the changed `config`, not their earlier text: relative names and the
// control API entry are altered in it.
std::optional<QString> vetEngineConfig(OJson &config, const QString &workDir)
{
    Vetter vetter(workDir);
    vetter.vet(config);
    return vetter.refusal;
}

} // namespace zelvo::service
