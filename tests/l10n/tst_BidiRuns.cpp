// Persian texts of the string table that hold Latin words: punctuation at the edge of a Latin
// run ("vless://", ".conf") belongs to the run, so it must not stand between the run and the
// right-to-left text beside it, where the bidirectional algorithm moves it to the other side of
// the run ("//:vless", "conf."). Such a run is wrapped in a left-to-right isolate.

#include "l10n/Strings.h"

#include <QRegularExpression>
#include <QTest>

using namespace zelvo;

namespace {

// The text with every left-to-right isolate (U+2066 ... U+2069) taken out, and the places where
// Latin punctuation is left to the mercy of the right-to-left text around it.
QStringList strandedPunctuation(QString text)
{
    static const QRegularExpression isolate(QStringLiteral("\u2066[^\u2069]*\u2069"));
    text.replace(isolate, QStringLiteral(" "));
    // A Latin letter or digit, then punctuation, then nothing Latin before the next word: the
    // punctuation would move to the run's left. A single full stop, colon or comma there ends
    // the Persian sentence or clause ("ضد DPI: ...") and rightly reads with it. And the mirror
    // image at a run's start, where any punctuation belongs to the run.
    static const QRegularExpression trailing(
        QStringLiteral("[A-Za-z0-9](?![.:,](?:\\s|$))[.:,/_+#@-]+(?=\\s*(?:[^\\sA-Za-z0-9%]|$))"));
    static const QRegularExpression leading(QStringLiteral("(?:^|(?<=[^\\sA-Za-z0-9\u200E])\\s*)[.:/_+#@-]+[A-Za-z0-9]"));
    QStringList found;
    for (const auto *pattern : {&trailing, &leading}) {
        auto it = pattern->globalMatch(text);
        while (it.hasNext())
            found.append(it.next().captured(0).trimmed());
    }
    return found;
}

} // namespace

class TestBidiRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void detector_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stranded");
        QTest::newRow("scheme before a Persian word") << QStringLiteral("vless:// یا vmess:// …") << 2;
        QTest::newRow("scheme in an isolate") << QStringLiteral("\u2066vless://\u2069 یا") << 0;
        QTest::newRow("extension after a Persian word") << QStringLiteral("یک فایل .conf انتخاب") << 1;
        QTest::newRow("extension in an isolate") << QStringLiteral("یک فایل \u2066.conf\u2069 انتخاب") << 0;
        QTest::newRow("punctuation between Latin words") << QStringLiteral("از WS / gRPC و sing-box") << 0;
        QTest::newRow("a sentence's full stop after a placeholder") << QStringLiteral("در: %s. sing-box را") << 0;
        QTest::newRow("colon ending a Persian clause") << QStringLiteral("ضد DPI: تقسیم TLS hello") << 0;
        QTest::newRow("bracketed Latin word") << QStringLiteral("پیش‌فرض (Cloudflare)") << 0;
    }
    void detector()
    {
        QFETCH(QString, text);
        QFETCH(int, stranded);
        QCOMPARE(strandedPunctuation(text).size(), stranded);
    }

    void persianTextsKeepLatinPunctuationInPlace()
    {
        const Strings fa(QStringLiteral("fa"));
        QStringList faults;
        for (const QString &key : Strings::keys()) {
            const QStringList found = strandedPunctuation(fa.t(key));
            if (!found.isEmpty())
                faults.append(key + QStringLiteral(": ") + found.join(QStringLiteral(", ")));
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestBidiRuns)
#include "tst_BidiRuns.moc"
