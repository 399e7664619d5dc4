#pragma once

// The engine configuration a client hands the service is outside text, and the engine runs it
// with rights the client does not have. Before the engine sees it, every member that names a
// file, a directory or a program is vetted:
//
//  - a file or directory inside the engine's working directory is allowed; a relative name is
//    rewritten to its full path there, so it never depends on the directory the engine starts in;
//  - any other file or directory (an absolute path elsewhere, a relative one that climbs out by
//    "..") refuses the whole configuration;
//  - a program to run (a Tor executable) or options of another program that can name files
//    (torrc) refuse it too;
//  - the control API (experimental.clash_api) is removed: the service adds its own, as the app's
//    desktop core does;
//  - an enabled cache file without a path gets one in the working directory.
//
// HTTP paths (transports, DNS-over-HTTPS) and the process paths that rules match are not files
// and pass as they are; so does everything else, and the app's own configurations come through
// unchanged.

#include "util/Json.h"

#include <QString>
#include <optional>

namespace zelvo::service {

// Nothing when `config` may go to the engine (rewritten in place as above), else why not: the
// member by its place in the document ("outbounds[1].tls.certificate_path") and what is wrong.
// `workDir` is the engine's own directory, an absolute path.
std::optional<QString> vetEngineConfig(OJson &config, const QString &workDir);

} // namespace zelvo::service
