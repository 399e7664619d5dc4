#pragma once

// The tunnel service's socket protocol: one JSON object per line, each at most kMaxFrameBytes.
//
//   client → service   {"type":"hello","version":1}
//                      {"type":"start","config":{...}}
//                      {"type":"stop"}
//                      {"type":"status"}
//   service → client   {"type":"hello","version":1,"service":"zelvonet-service"}
//                      {"type":"status","state":"connected","message":null,"owner":true,
//                       "stats":{"uploadTotal":0,"downloadTotal":0,"uploadSpeed":0,"downloadSpeed":0}}
//                      {"type":"error","error":"errTunnelInUse","message":"..."}
//
// Status frames carry "stats" only for the tunnel's owner (and root). An error of key
// errBadRequest is followed by the service closing the connection.

#include "tunnel/VpnCore.h"
#include "util/Json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelvo::service {

inline constexpr int kProtocolVersion = 1;
inline constexpr qsizetype kMaxFrameBytes = 4 * 1024 * 1024; // one line, without its '\n'
inline constexpr int kMaxConnections = 64;
inline constexpr int kIdleTimeoutMs = 5000; // no complete frame for this long: the connection is closed
inline constexpr char kServiceName[] = "zelvonet-service";

// Error keys of the protocol besides the tunnel's own (errSingboxNotFound, errCoreLaunchFailed,
// errNeedsAdmin, errCouldNotConnect).
inline constexpr char kErrBadRequest[] = "errBadRequest";
inline constexpr char kErrTunnelInUse[] = "errTunnelInUse";
inline constexpr char kErrConfigRefused[] = "errConfigRefused";
inline constexpr char kErrNotOwner[] = "errNotOwner";

// "/run/zelvonet/service.sock".
QString defaultSocketPath();
// Where clients look for the service: $ZELVO_SERVICE_SOCKET when set and not empty, else the default.
QString clientSocketPath();

// The state named as in status frames, and back (nothing for an unknown name).
std::optional<VpnState> vpnStateFromName(const QString &name);

// Splits a byte stream into frames. Feed it what arrives; take frames until it has none.
class FrameReader
{
public:
    struct Frame {
        std::optional<OJson> object; // the frame, when it is a JSON object
        QString error;               // else why not, in words
    };

    void append(const QByteArray &bytes);
    // The next complete frame, nothing while none is complete. After a frame with an error
    // (a line over the cap included) the stream is out of step: close the connection.
    std::optional<Frame> next();
    // Bytes of a frame begun but not yet ended.
    bool midFrame() const { return !m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // bytes of m_buffer already known to hold no '\n'
    bool m_failed = false;
};

// The object as one line of compact UTF-8 JSON, ending in '\n'.
QByteArray encodeFrame(const OJson &message);

// Requests.
OJson helloRequest();
OJson startRequest(const OJson &config);
OJson stopRequest();
OJson statusRequest();

// Replies.
OJson helloReply();
OJson statusReply(VpnState state, const std::optional<QString> &message, bool owner,
                  const std::optional<VpnStats> &stats);
OJson errorReply(const QString &key, const QString &message);

// A request as the service reads it.
struct Request {
    enum class Type { hello, start, stop, status };
    Type type = Type::hello;
    int version = 0; // hello
    OJson config;    // start: an object
};
// Nothing, with why in `error`, for an object that is no valid request.
std::optional<Request> parseRequest(const OJson &frame, QString *error = nullptr);

// A reply as a client reads it.
struct Reply {
    enum class Type { hello, status, error };
    Type type = Type::hello;
    int version = 0;   // hello
    QString service;   // hello
    VpnStatus status;  // status: state, message and stats (zero without "stats")
    bool owner = false;
    bool hasStats = false;
    QString error;     // error: the key
    QString message;   // error: the words
};
std::optional<Reply> parseReply(const OJson &frame, QString *error = nullptr);

} // namespace zelvo::service
