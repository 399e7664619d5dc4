#pragma once

// What the lists need to know about a config text besides its characters: whether it is an
// information line (never measured), whether it is WireGuard (its latency shows halved), and its
// connection key. Each is found by parsing the text; this table keeps the answers per text, so a
// refresh of a library whose texts did not change parses none of them again.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

class ConfigFacts
{
public:
    // ConfigParser::isInfoUri of the text.
    bool isInfo(const QString &uri);
    // isWireguardUri of the text.
    bool isWireguard(const QString &uri);
    // connKey of the text.
    QString connectionKey(const QString &uri);
    // estimatedPingMs of the text and latency.
    std::optional<qint64> estimatedMs(const QString &uri, std::optional<qint64> ms);

    // Keeps the table in proportion to the texts listed: once it holds more than four times
    // `listed` entries (and more than a few thousand), it starts again empty.
    void limitTo(qsizetype listed);
    qsizetype size() const { return m_entries.size(); }

private:
    struct Facts {
        qint8 info = -1; // -1 until known
        qint8 wireguard = -1;
        std::optional<QString> key;
    };
    struct Entry {
        QString text;
        Facts facts;
    };
    Facts &of(const QString &uri);

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_byText;
    // The entries by where their characters are. The lists pass the very texts asked about
    // before, shared, so most questions are answered without reading the text; the entry's own
    // reference keeps those characters where they are, unchanged, while it is kept.
    QHash<const QChar *, qsizetype> m_byData;
};

} // namespace zelvo
