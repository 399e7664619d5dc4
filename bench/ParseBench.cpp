// Speed of the config parsers on a generated corpus, against what a typical Qt client does with
// the same lines: QUrl in strict mode plus QUrlQuery, every component fully decoded.
//
// The corpus is deterministic: 100,000 share links of every scheme with realistic query strings
// and names, the same lines as one base64 subscription body, and a JSON array of 1,000
// outbounds. Each measurement is the best of several rounds, subject and reference alternating.

#include "profiles/ConfigParser.h"
#include "util/Allocator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace zelvo;

namespace {

// A 64-bit xorshift generator with a fixed starting state, so each run draws the same sequence and
// the figures of two runs describe the same corpus. The draws form one stream shared by the
// generators below: adding, removing or reordering a draw anywhere changes every line generated
// after it.
class Rng
{
public:
    quint64 next()
    {
        // The three shifts work on an unsigned value, so bits pushed out at either end are simply
        // dropped. A state of zero would stay zero for ever, which is why the seed must not be
        // zero.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Yields 0 to n - 1; n must be positive, since zero would divide by zero. The remainder is
    // taken before the cast, so the result fits an int.
    int below(int n) { return int(next() % quint64(n)); }
    // Returns a reference into the list, which must not be empty and must outlive the use of the
    // result. The callers pass static lists.
    template<typename T>
    const T &pick(const QList<T> &items) { return items[below(int(items.size()))]; }

private:
    quint64 m_state = 0x2545F4914F6CDD1DULL;
};

QString hex(Rng &rng, int n)
{
    static const char digits[] = "0123456789abcdef";
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1Char(digits[rng.below(16)]);
    return s;
}

// Groups of 8, 4, 4, 4 and 12 random hex digits. No digit is fixed, so the version and variant
// positions hold arbitrary values too.
QString uuid(Rng &rng)
{
    return hex(rng, 8) + u'-' + hex(rng, 4) + u'-' + hex(rng, 4) + u'-' + hex(rng, 4) + u'-' + hex(rng, 12);
}

QString host(Rng &rng)
{
    // One host in four is an IPv4 address. Its first octet runs from 1 to 223, which keeps it
    // below the multicast range that begins at 224; the rest are names such as cdn42.example.com.
    if (rng.below(4) == 0)
        return QStringLiteral("%1.%2.%3.%4").arg(rng.below(223) + 1).arg(rng.below(256)).arg(rng.below(256)).arg(rng.below(256));
    static const QStringList words{QStringLiteral("cdn"), QStringLiteral("edge"), QStringLiteral("node"),
                                   QStringLiteral("de-fra"), QStringLiteral("nl-ams"), QStringLiteral("fi-hel")};
    static const QStringList zones{QStringLiteral("example.com"), QStringLiteral("proxy.net"),
                                   QStringLiteral("fast-servers.org")};
    return rng.pick(words) + QString::number(rng.below(99)) + u'.' + rng.pick(zones);
}

// The names are already percent-encoded, as they appear after the # of a link. Whoever inserts one
// with QString::arg must do so in the last call of the chain, because a later arg could take a
// sequence such as %20 for a placeholder.
QString name(Rng &rng)
{
    static const QStringList names{
        QStringLiteral("%F0%9F%87%A9%F0%9F%87%AA%20Germany%20%7C%20Frankfurt%2001"),
        QStringLiteral("%F0%9F%87%B3%F0%9F%87%B1%20NL-Amsterdam%20%5BVIP%5D"),
        QStringLiteral("Finland-Helsinki-%D8%B3%D8%B1%D9%88%D8%B1-3"),
        QStringLiteral("fast%20server%20%23"), QStringLiteral("plain-name-42")};
    return rng.pick(names) + QString::number(rng.below(1000));
}

QString vless(Rng &rng)
{
    // The host is drawn once and kept, because the templates repeat it, for example as the server
    // and again as sni.
    const QString h = host(rng);
    switch (rng.below(3)) {
    case 0:
        return QStringLiteral("vless://%1@%2:443?encryption=none&security=reality&sni=www.microsoft.com&fp=chrome&pbk=%3&sid=%4&spx=%2F&type=tcp&flow=xtls-rprx-vision#%5")
            .arg(uuid(rng), h, hex(rng, 43), hex(rng, 8), name(rng));
    case 1:
        return QStringLiteral("vless://%1@%2:%3?encryption=none&security=tls&sni=%2&alpn=h2%2Chttp%2F1.1&fp=firefox&type=ws&host=%2&path=%2Fws%3Fed%3D2048#%4")
            .arg(uuid(rng), h).arg(2000 + rng.below(60000)).arg(name(rng));
    default:
        return QStringLiteral("vless://%1@%2:443?security=tls&type=grpc&serviceName=grpc-%3&mode=gun&sni=%2#%4")
            .arg(uuid(rng), h, hex(rng, 6), name(rng));
    }
}

QString vmess(Rng &rng)
{
    // Chained arg calls work here because none of the inserted values contains a percent sign. The
    // port is a quoted string, 443 or 444, as are the other values of the object.
    const QString json = QStringLiteral(
        R"({"v":"2","ps":"vmess %1","add":"%2","port":"%3","id":"%4","aid":"0","scy":"auto","net":"ws","type":"none","host":"%2","path":"/vm","tls":"tls","sni":"%2","alpn":"h2,http/1.1","fp":"chrome"})")
        .arg(rng.below(1000)).arg(host(rng)).arg(443 + rng.below(2)).arg(uuid(rng));
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toUtf8().toBase64());
}

QString trojan(Rng &rng)
{
    const QString h = host(rng);
    return QStringLiteral("trojan://%1@%2:443?security=tls&sni=%2&type=%3&path=%2Ftrojan&host=%2&allowInsecure=0#%4")
        .arg(hex(rng, 16), h, rng.below(2) ? QStringLiteral("ws") : QStringLiteral("tcp"), name(rng));
}

QString shadowsocks(Rng &rng)
{
    const QString user = QStringLiteral("chacha20-ietf-poly1305:") + hex(rng, 22);
    const QString h = host(rng);
    // About a third of these links encode everything before the name, so method, password, host
    // and port appear only after decoding. The others encode just method and password, in the
    // URL-safe alphabet without padding, and leave host and port readable.
    if (rng.below(3) == 0) {
        const QString all = user + u'@' + h + u':' + QString::number(8000 + rng.below(1000));
        return QStringLiteral("ss://") + QString::fromLatin1(all.toUtf8().toBase64()) + u'#' + name(rng);
    }
    return QStringLiteral("ss://%1@%2:%3#%4")
        .arg(QString::fromLatin1(user.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)), h)
        .arg(8000 + rng.below(1000))
        .arg(name(rng));
}

QString line(Rng &rng)
{
    // Drawn for every line, although cases 0 to 6 call generators that draw a host of their own.
    // Moving it into the later cases would shift the stream and change the corpus.
    const QString h = host(rng);
    // The case counts are the weights: of 100,000 lines about 30,000 are vless, 20,000 vmess and
    // 10,000 each trojan, ss, hysteria2 and wireguard. The remaining tenth is split evenly between
    // tuic and anytls.
    switch (rng.below(10)) {
    case 0: case 1: case 2: return vless(rng);
    case 3: case 4: return vmess(rng);
    case 5: return trojan(rng);
    case 6: return shadowsocks(rng);
    case 7:
        return QStringLiteral("hysteria2://%1@%2:%3?sni=%2&obfs=salamander&obfs-password=%4&insecure=0&upmbps=50&downmbps=200#%5")
            .arg(hex(rng, 20), h).arg(20000 + rng.below(10000)).arg(hex(rng, 12), name(rng));
    case 8:
        return rng.below(2)
            ? QStringLiteral("tuic://%1:%2@%3:443?congestion_control=bbr&udp_relay_mode=native&alpn=h3&sni=%3#%4")
                  .arg(uuid(rng), hex(rng, 12), h, name(rng))
            : QStringLiteral("anytls://%1@%2:443?sni=%2&fp=chrome&insecure=0#%3").arg(hex(rng, 16), h, name(rng));
    default:
        return QStringLiteral("wireguard://%1@%2:%3?publickey=%4&address=172.16.0.2%2F32%2C2606%3A4700%3A110%3A8a36%3A%3A2%2F128&reserved=12%2C34%2C56&mtu=1280#%5")
            .arg(hex(rng, 43), h).arg(51820 + rng.below(10)).arg(hex(rng, 43), name(rng));
    }
}

// Even indexes give a flat object with type and server, odd ones a nested object with protocol and
// settings, so 1,000 outbounds hold 500 of each. The index also goes into the tag and makes it
// unique.
QString outbound(Rng &rng, int i)
{
    if (i % 2 == 0)
        return QStringLiteral(R"({"type":"vless","tag":"out-%1","server":"%2","server_port":443,"uuid":"%3","flow":"xtls-rprx-vision","tls":{"enabled":true,"server_name":"%2","utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":"%4","short_id":"%5"}}})")
            .arg(i).arg(host(rng), uuid(rng), hex(rng, 43), hex(rng, 8));
    return QStringLiteral(R"({"protocol":"vmess","tag":"v2-%1","settings":{"vnext":[{"address":"%2","port":443,"users":[{"id":"%3","alterId":0,"security":"auto"}]}]},"streamSettings":{"network":"ws","security":"tls","tlsSettings":{"serverName":"%2","alpn":["h2","http/1.1"]},"wsSettings":{"path":"/ws","headers":{"Host":"%2"}}}})")
        .arg(i).arg(host(rng), uuid(rng));
}

// What a typical Qt client does with one line.
int referenceLine(const QString &text)
{
    // A line that strict mode rejects costs only this attempt and returns 0. Base64 content, as in
    // vmess links, is never unpacked here, so the reference does less on such lines than a full
    // decode would.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return 0;
    // The port and the decoded lengths are added up so that each component is really produced and
    // the work cannot be optimised away.
    int sink = url.port(443) + int(url.host(QUrl::FullyDecoded).size()) + int(url.userName(QUrl::FullyDecoded).size())
        + int(url.password(QUrl::FullyDecoded).size()) + int(url.fragment(QUrl::FullyDecoded).size());
    const QUrlQuery query(url);
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded))
        sink += int(k.size() + v.size());
    return sink;
}

// Seconds of the fastest of `rounds` runs of fn.
double best(int rounds, const std::function<void()> &fn)
{
    // Larger than any real round, so the first one replaces it; with rounds at zero it would be
    // returned as is. The minimum is kept because interruptions by other work only lengthen a
    // round.
    double bestSeconds = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        bestSeconds = std::min(bestSeconds, took.count());
    }
    return bestSeconds;
}

// Being volatile, it makes each result observable, so the measured calls have to run. Plain
// assignment is used because C++20 deprecates compound assignment to volatile variables.
volatile qint64 g_sink = 0;

// Takes rates, not times: a ratio above 1 means the subject is faster than its reference.
void report(const char *what, double perSecond, double referencePerSecond, const char *unit)
{
    std::printf("%-40s %12.0f %s/s   reference %12.0f %s/s   ratio %.2fx\n", what, perSecond, unit,
                referencePerSecond, unit, perSecond / referencePerSecond);
}

} // namespace

int main()
{
    constexpr int kLines = 100000;
    constexpr int kRounds = 5;
    Rng rng;
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.append(line(rng));
    const QString plainBody = lines.join(u'\n');
    const QString base64Body = QString::fromLatin1(plainBody.toUtf8().toBase64());
    QStringList outbounds;
    for (int i = 0; i < 1000; ++i)
        outbounds.append(outbound(rng, i));
    const QString jsonArray = u'[' + outbounds.join(u',') + u']';
    const QStringList small = lines.mid(0, 20000);
    const QString smallBase64 = QString::fromLatin1(small.join(u'\n').toUtf8().toBase64());

    // Every line must parse, or the figures would measure rejections.
    int parsed = 0;
    for (const QString &l : lines)
        parsed += ConfigParser::parse(l).has_value();
    std::printf("corpus: %d lines (%d parse), base64 body %lld chars, JSON array of %lld outbounds\n", kLines,
                parsed, qint64(base64Body.size()), qint64(outbounds.size()));

    auto reference = [&lines] {
        qint64 s = 0;
        for (const QString &l : lines)
            s += referenceLine(l);
        g_sink = g_sink + s;
    };
    // Decoding and splitting are inside the timed part, because parseSubscription has to do both
    // on the same body.
    auto referenceBase64 = [&base64Body] {
        qint64 s = 0;
        const QString body = QString::fromUtf8(QByteArray::fromBase64(base64Body.toLatin1()));
        for (const QString &l : body.split(u'\n'))
            s += referenceLine(l);
        g_sink = g_sink + s;
    };

    // First the plain lines with the C library's allocator as it comes, then everything with the
    // allocator set up as the app and the command-line tool set it up at start.
    const double tRefDefault = best(kRounds, reference);
    const double tPlainDefault = best(kRounds, [&plainBody] { g_sink = g_sink + ConfigParser::parseSubscription(plainBody).size(); });
    // Both timings with the default allocator must be finished before this call, since it affects
    // the whole process from here on.
    tuneAllocator();

    const double tRef = best(kRounds, reference);
    const double tParse = best(kRounds, [&lines] {
        qint64 s = 0;
        for (const QString &l : lines)
            s += ConfigParser::parse(l).has_value();
        g_sink = g_sink + s;
    });
    const double tRef2 = best(kRounds, reference);
    const double tPlain = best(kRounds, [&plainBody] { g_sink = g_sink + ConfigParser::parseSubscription(plainBody).size(); });
    const double tRefB64 = best(kRounds, referenceBase64);
    const double tB64 = best(kRounds, [&base64Body] { g_sink = g_sink + ConfigParser::parseSubscription(base64Body).size(); });
    const double tKey = best(kRounds, [&lines] {
        qint64 s = 0;
        for (const QString &l : lines)
            s += connKey(l).size();
        g_sink = g_sink + s;
    });
    // The conversion to UTF-8 counts towards the reference, as QJsonDocument reads bytes while the
    // text is held as a QString.
    const double tRefJson = best(kRounds, [&jsonArray] {
        g_sink = g_sink + QJsonDocument::fromJson(jsonArray.toUtf8()).array().size();
    });
    const double tJson = best(kRounds, [&jsonArray] { g_sink = g_sink + ConfigParser::parseSubscription(jsonArray).size(); });
    const double tSmall = best(kRounds, [&smallBase64] { g_sink = g_sink + ConfigParser::parseSubscription(smallBase64).size(); });

    // The reference ran before and after the parse timing, and the faster run counts: 0.5 s and
    // 0.4 s give 100,000 / 0.4 = 250,000 links per second.
    const double refRate = kLines / std::min(tRef, tRef2);
    report("parse", kLines / tParse, refRate, "links");
    // This reference walks lines that are already split, whereas the subject also has to split the
    // body.
    report("parseSubscription, plain lines", kLines / tPlain, refRate, "links");
    report("  the same, allocator not set up", kLines / tPlainDefault, kLines / tRefDefault, "links");
    report("parseSubscription, base64 body", kLines / tB64, kLines / tRefB64, "links");
    report("connKey", kLines / tKey, refRate, "links");
    // The 1000 must match the number of outbounds generated above, or both rates are wrong.
    report("parseSubscription, JSON array", 1000 / tJson, 1000 / tRefJson, "outbounds");
    std::printf("%-40s %12.1f ms        goal < 100 ms\n", "20,000-line base64 subscription", tSmall * 1000);
    // Long inputs: time per megabyte at 1 and 16 MB. A ratio near 1 means linear time. (The 32 MB
    // copy of a 16 MB line may land in fresh pages, whose first touch costs several ms per MB in a
    // virtual machine; whether it does depends on what the heap held before.)
    auto perMb = [](const QString &text, int megabytes) {
        // Gives seconds per megabyte, where a megabyte means 2^20 characters; the caller must pass
        // the count that fits the text.
        return best(3, [&text] { g_sink = g_sink + ConfigParser::parse(text).has_value(); }) / megabytes;
    };
    // The repeated pair is 11 characters long, so 1,048,576 / 11 gives 95,325 repetitions, or
    // 1,048,575 characters.
    const QString query1 = QStringLiteral("vless://id@h.example:443?") + QStringLiteral("name=value&").repeated((1 << 20) / 11);
    const QString query16 = QStringLiteral("vless://id@h.example:443?") + QStringLiteral("name=value&").repeated((16 << 20) / 11);
    // One unbroken run with the @ only at its end. Quadratic scanning would take 256 times as long
    // for 16 times the length, and so show a ratio near 16.
    const QString line1 = QStringLiteral("vless://") + QString(1 << 20, u'a') + QStringLiteral("@h:1");
    const QString line16 = QStringLiteral("vless://") + QString(16 << 20, u'a') + QStringLiteral("@h:1");
    const double q1 = perMb(query1, 1), q16 = perMb(query16, 16), l1 = perMb(line1, 1), l16 = perMb(line16, 16);
    std::printf("%-40s %12.2f ms/MB     at 1 MB %12.2f ms/MB      ratio %.2fx\n", "parse, 16 MB query", q16 * 1000, q1 * 1000, q16 / q1);
    std::printf("%-40s %12.2f ms/MB     at 1 MB %12.2f ms/MB      ratio %.2fx\n", "parse, 16 MB user id", l16 * 1000, l1 * 1000, l16 / l1);
    std::printf("(references: QUrl strict + QUrlQuery fully decoded per line; QJsonDocument for the JSON array)\n");
    return 0;
}
