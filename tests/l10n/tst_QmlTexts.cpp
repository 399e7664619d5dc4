#include "QmlTexts.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace zelvo::test;

namespace {

// The texts that stay as written in every language: the product's name, and the texts the
// screens that show them keep in English (the advanced editor's labels and hint, the
// announcement dialog's button in English and Persian, the latency note) or that are not words
// (a sample link, a sample of a backup). Each is allowed in its own file only.
struct Allowed {
    const char *file;
    const char *text;
};
constexpr Allowed kAllowed[] = {
    {"*", "Zelvonet"},
    {"AdvancedConfigEditor.qml", "URI"},
    {"AdvancedConfigEditor.qml", "Manual"},
    {"AdvancedConfigEditor.qml", "JSON"},
    {"AdvancedConfigEditor.qml", "Re-parse"},
    {"AdvancedConfigEditor.qml", "Parsed config (read-only)"},
    {"AdvancedConfigEditor.qml", "vless:// / vmess:// / trojan:// / ss:// / hysteria2:// / wireguard:// / JSON / [Interface]…"},
    {"AdvancedConfigForm.qml", "Address"},
    {"AdvancedConfigForm.qml", "Port"},
    {"AdvancedConfigForm.qml", "UUID"},
    {"AdvancedConfigForm.qml", "Method (e.g. aes-128-gcm)"},
    {"AdvancedConfigForm.qml", "Security"},
    {"AdvancedConfigForm.qml", "SNI"},
    {"AdvancedConfigForm.qml", "Public key (pbk)"},
    {"AdvancedConfigForm.qml", "Short ID (sid)"},
    {"AdvancedConfigForm.qml", "Transport"},
    {"AdvancedConfigForm.qml", "Path (e.g. /ws)"},
    {"AdvancedConfigForm.qml", "Host header (optional)"},
    {"AdvancedConfigForm.qml", "Service name"},
    {"AdvancedConfigForm.qml", "Advanced"},
    {"AdvancedConfigForm.qml", "ALPN (e.g. h2,http/1.1)"},
    {"AdvancedConfigForm.qml", "TLS fingerprint (e.g. chrome)"},
    {"AdvancedConfigForm.qml", "Flow (e.g. xtls-rprx-vision)"},
    {"AnnouncementDialog.qml", "Close"},
    {"AnnouncementDialog.qml", "OK"},
    {"AnnouncementDialog.qml", "بستن"},
    {"AnnouncementDialog.qml", "باشه"},
    {"PingBadge.qml", "real: "},
    {"PingBadge.qml", " ms"},
    {"ManageSheet.qml", "https://example.com/sub"},
    {"RestoreDialog.qml", "{\\\"app\\\":\\\"zelvonet\\\", …}"},
};

bool allowed(const QString &file, const QString &text)
{
    return std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const Allowed &a) {
        return (qstrcmp(a.file, "*") == 0 || file == QLatin1String(a.file)) && text == QString::fromUtf8(a.text);
    });
}

QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// Every text the app's QML shows or reads out comes from the string table.
class TestQmlTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moduleShowsOnlyTableTexts()
    {
        QStringList found;
        int files = 0;
        QDirIterator it(QStringLiteral(ZELVO_UI_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            const QString name = it.fileName();
            for (const QmlText &text : literalTexts(readAll(path))) {
                if (!allowed(name, text.text))
                    found << QStringLiteral("%1:%2: %3: \"%4\"").arg(path).arg(text.line).arg(text.owner, text.text);
            }
        }
        QVERIFY2(files > 50, qPrintable(QStringLiteral("only %1 QML files under %2").arg(files).arg(QStringLiteral(ZELVO_UI_SOURCE_DIR))));
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("texts not from the string table:\n") + found.join(u'\n')));
    }

    // A document with literal texts in the places they turn up, beside literals that are keys,
    // compared values, colours, log lines and object names: exactly the texts are reported.
    void reportsLiteralTexts()
    {
        const QString source = readAll(QStringLiteral(ZELVO_QML_TEXTS_FIXTURE));
        QVERIFY(!source.isEmpty());
        const QList<QmlText> expected{
            {10, QStringLiteral("closeLabel"), QStringLiteral("Close")},
            {16, QStringLiteral("problemText"), QStringLiteral("The screen could not be captured")},
            {29, QStringLiteral("text"), QStringLiteral("Scan the screen")},
            {37, QStringLiteral("Accessible.name"), QStringLiteral("Torch")},
            {39, QStringLiteral("ToolTip.text"), QStringLiteral("Switch camera")},
            {43, QStringLiteral("text"), QStringLiteral("Default")},
            {49, QStringLiteral("labels"), QStringLiteral("URI")},
            {50, QStringLiteral("labels"), QStringLiteral("Manual")},
            {51, QStringLiteral("nameFilters"), QStringLiteral("Images (*.png)")},
            {54, QStringLiteral("root.message"), QStringLiteral("No camera found")},
        };
        const QList<QmlText> found = literalTexts(source);
        QStringList shown;
        for (const QmlText &t : found)
            shown << QStringLiteral("%1 %2 \"%3\"").arg(t.line).arg(t.owner, t.text);
        QVERIFY2(found == expected, qPrintable(shown.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestQmlTexts)
#include "tst_QmlTexts.moc"
