#pragma once

// Finding the tunnel engine's executable, and the secrets that guard its control API. Both the
// tunnel and the latency service start engines.

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvo {

// The engine's file name on this platform ("sing-box", or "sing-box.exe" on Windows).
QString singboxFileName();

// Every path the engine is looked for at, in the order tried, each once: $ZELVO_SINGBOX (when set),
// beside this executable, the packaged asset folder beside it, each absolute folder of PATH (an
// installed engine), ~/go/bin (a developer's own build). Relative PATH entries are skipped: they
// would make the engine depend on the current directory.
QStringList singboxCandidates();

// The first of singboxCandidates() that is an existing file; one found through PATH must also be
// executable, as a shell's search demands.
std::optional<QString> resolveSingbox();

// A fresh random secret for an engine's control API: 64 hex digits from the system's generator.
QString newSecret();

} // namespace zelvo
