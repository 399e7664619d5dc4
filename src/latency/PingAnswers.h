#pragma once

// Reading what peers answer to a measurement: the ping engine's answer to a delay query and a
// server's answer to a WebSocket upgrade request. Both are outside data.

#include "latency/PingResult.h"

#include <QByteArray>
#include <QString>

namespace zelvo {

// The result a delay query's HTTP status and body stand for.
PingResult readDelayAnswer(int status, const QByteArray &body);

// Once the answer read so far (each byte one character) holds a blank line or more than 512
// characters, the measurement's result; before that, nothing.
std::optional<PingResult> decideHandshake(const QString &answer, int elapsedMs);

} // namespace zelvo
