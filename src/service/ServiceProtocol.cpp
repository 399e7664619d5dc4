/*
 * Defines the messages between the service and its clients, one JSON object per line.
 * FrameReader::next() cuts received bytes into objects, and parseRequest() or parseReply() then
 * checks an object's members and copies them into a struct. In the other direction the request and
 * reply builders make an object that encodeFrame() turns into bytes. Builders and parsers are tied
 * only by the member names, so a name changed in one must be changed in the other.
 */
#include "service/ServiceProtocol.h"

#include "util/JsonRead.h"

#include <QtGlobal>

#include <algorithm>

namespace zelvo::service {

QString defaultSocketPath() { return QStringLiteral("/run/zelvonet/service.sock"); }

QString clientSocketPath()
{
    const QString path = qEnvironmentVariable("ZELVO_SERVICE_SOCKET");
    return path.isEmpty() ? defaultSocketPath() : path;
}

std::optional<VpnState> vpnStateFromName(const QString &name)
{
    // Compares with vpnStateName() rather than a second table of names; a new state must be added
    // to this list, or its name is not recognised here.
    for (VpnState s : {VpnState::disconnected, VpnState::connecting, VpnState::connected,
                       VpnState::disconnecting, VpnState::error}) {
        if (vpnStateName(s) == name)
            return s;
    }
    return std::nullopt;
}

void FrameReader::append(const QByteArray &bytes)
{
    // After a failure new bytes are dropped, so the buffer cannot grow again.
    if (!m_failed)
        m_buffer.append(bytes);
}

// Call it until it returns nothing, since one append() may bring several lines. Nothing means that
// more bytes are needed or that the reader has failed; a failure is handed out once, as a frame
// without a value but with the reason.
std::optional<FrameReader::Frame> FrameReader::next()
{
    if (m_failed)
        return std::nullopt;
    // m_scanned marks what was already searched: after 5000 bytes without a line end the next
    // search begins at 5000, so a message in many pieces is not searched from its start each time.
    const qsizetype end = m_buffer.indexOf('\n', m_scanned);
    if (end < 0) {
        m_scanned = m_buffer.size();
        if (m_buffer.size() > kMaxFrameBytes) {
            m_failed = true;
            m_buffer.clear();
            m_scanned = 0;
            return Frame{std::nullopt, QStringLiteral("a message longer than %1 bytes").arg(kMaxFrameBytes)};
        }
        return std::nullopt;
    }
    QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 1);
    m_scanned = 0;
    // A long line that arrives complete in one append() does not meet the check above, so its
    // length is checked here too.
    if (line.size() > kMaxFrameBytes) {
        m_failed = true;
        m_buffer.clear();
        return Frame{std::nullopt, QStringLiteral("a message longer than %1 bytes").arg(kMaxFrameBytes)};
    }
    if (line.endsWith('\r'))
        line.chop(1);
    JsonRead read = readJsonText(line);
    if (!read.value || !read.value->is_object()) {
        // The stream is out of step: nothing after this is read.
        m_failed = true;
        m_buffer.clear();
        m_scanned = 0;
        if (read.value)
            return Frame{std::nullopt, QStringLiteral("not a JSON object")};
        return Frame{std::nullopt, read.error.isEmpty() ? QStringLiteral("not JSON") : read.error};
    }
    return Frame{std::move(read.value), QString()};
}

QByteArray encodeFrame(const OJson &message)
{
    // An indent of -1 puts the object on one line, and JSON escapes line breaks inside strings, so
    // the byte added below is the frame's only line end. Invalid UTF-8 is replaced; the default
    // handler would throw.
    QByteArray out = QByteArray::fromStdString(message.dump(-1, ' ', false, OJson::error_handler_t::replace));
    out.append('\n');
    return out;
}

OJson helloRequest()
{
    OJson j = OJson::object();
    j["type"] = "hello";
    j["version"] = kProtocolVersion;
    return j;
}

OJson startRequest(const OJson &config)
{
    OJson j = OJson::object();
    j["type"] = "start";
    j["config"] = config;
    return j;
}

// The JSON library reads a list of pairs that start with a string as an object, so this is
// {"type":"stop"}, not an array.
OJson stopRequest() { return OJson{{"type", "stop"}}; }

OJson statusRequest() { return OJson{{"type", "status"}}; }

OJson helloReply()
{
    OJson j = OJson::object();
    j["type"] = "hello";
    j["version"] = kProtocolVersion;
    j["service"] = kServiceName;
    return j;
}

OJson statusReply(VpnState state, const std::optional<QString> &message, bool owner,
                  const std::optional<VpnStats> &stats)
{
    OJson j = OJson::object();
    j["type"] = "status";
    j["state"] = toStd(vpnStateName(state));
    j["message"] = message ? OJson(toStd(*message)) : OJson(nullptr);
    j["owner"] = owner;
    // Left out when absent, not sent as zeros: parseReply() sets hasStats only if the member is
    // there.
    if (stats) {
        OJson s = OJson::object();
        s["uploadTotal"] = stats->uploadTotal;
        s["downloadTotal"] = stats->downloadTotal;
        s["uploadSpeed"] = stats->uploadSpeed;
        s["downloadSpeed"] = stats->downloadSpeed;
        j["stats"] = std::move(s);
    }
    return j;
}

OJson errorReply(const QString &key, const QString &message)
{
    OJson j = OJson::object();
    j["type"] = "error";
    j["error"] = toStd(key);
    j["message"] = toStd(message);
    return j;
}

namespace {

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// A missing type, one that is not a string and an empty one all give an empty string, which the
// parsers report as a message without a type.
QString typeOf(const OJson &frame)
{
    const auto it = frame.find("type");
    if (it == frame.end() || !it->is_string())
        return {};
    return fromStd(it->get<std::string>());
}

// 0 stands for a missing member and for one that is not an integer: 1.5 gives 0, not 1.
qint64 integerMember(const OJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return 0;
    return it->get<qint64>();
}

} // namespace

std::optional<Request> parseRequest(const OJson &frame, QString *error)
{
    if (!frame.is_object()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QString type = typeOf(frame);
    Request r;
    if (type == u"hello") {
        r.type = Request::Type::hello;
        const auto it = frame.find("version");
        if (it == frame.end() || !it->is_number_integer()) {
            fail(error, QStringLiteral("hello without a version"));
            return std::nullopt;
        }
        // Clamped before the narrowing to int: 5000000000 becomes 1073741824 and -1 becomes 0,
        // where a plain cast could give an unrelated version.
        r.version = int(std::clamp<qint64>(it->get<qint64>(), 0, 1 << 30));
        return r;
    }
    if (type == u"start") {
        r.type = Request::Type::start;
        const auto it = frame.find("config");
        // Checks only that it is an object; EngineSupervisor::start() has the contents vetted.
        if (it == frame.end() || !it->is_object()) {
            fail(error, QStringLiteral("start without a configuration object"));
            return std::nullopt;
        }
        r.config = *it;
        return r;
    }
    if (type == u"stop") {
        r.type = Request::Type::stop;
        return r;
    }
    if (type == u"status") {
        r.type = Request::Type::status;
        return r;
    }
    fail(error, type.isEmpty() ? QStringLiteral("a message without a type")
                               : QStringLiteral("an unknown message type"));
    return std::nullopt;
}

std::optional<Reply> parseReply(const OJson &frame, QString *error)
{
    if (!frame.is_object()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QString type = typeOf(frame);
    Reply r;
    if (type == u"hello") {
        r.type = Reply::Type::hello;
        // A missing version reads as 0 here, while parseRequest() refuses a hello without one.
        r.version = int(std::clamp<qint64>(integerMember(frame, "version"), 0, 1 << 30));
        const auto it = frame.find("service");
        if (it != frame.end() && it->is_string())
            r.service = fromStd(it->get<std::string>());
        return r;
    }
    if (type == u"status") {
        r.type = Reply::Type::status;
        const auto st = frame.find("state");
        const std::optional<VpnState> state =
            st != frame.end() && st->is_string() ? vpnStateFromName(fromStd(st->get<std::string>())) : std::nullopt;
        // An unknown state fails the whole reply, as there is no value to fall back on; the
        // members below have one: no message, not the owner, no counters.
        if (!state) {
            fail(error, QStringLiteral("a status without a known state"));
            return std::nullopt;
        }
        r.status.state = *state;
        const auto msg = frame.find("message");
        if (msg != frame.end() && msg->is_string())
            r.status.message = fromStd(msg->get<std::string>());
        const auto owner = frame.find("owner");
        r.owner = owner != frame.end() && owner->is_boolean() && owner->get<bool>();
        const auto stats = frame.find("stats");
        if (stats != frame.end() && stats->is_object()) {
            r.hasStats = true;
            r.status.stats.uploadTotal = integerMember(*stats, "uploadTotal");
            r.status.stats.downloadTotal = integerMember(*stats, "downloadTotal");
            r.status.stats.uploadSpeed = integerMember(*stats, "uploadSpeed");
            r.status.stats.downloadSpeed = integerMember(*stats, "downloadSpeed");
        }
        return r;
    }
    if (type == u"error") {
        r.type = Reply::Type::error;
        const auto key = frame.find("error");
        if (key == frame.end() || !key->is_string()) {
            fail(error, QStringLiteral("an error without a key"));
            return std::nullopt;
        }
        r.error = fromStd(key->get<std::string>());
        const auto msg = frame.find("message");
        if (msg != frame.end() && msg->is_string())
            r.message = fromStd(msg->get<std::string>());
        return r;
    }
    fail(error, type.isEmpty() ? QStringLiteral("a message without a type")
                               : QStringLiteral("an unknown message type"));
    return std::nullopt;
}

} // namespace zelvo::service
