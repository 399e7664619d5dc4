# Build settings compiled into one header (zelvo_build_settings.h). Services receive them through
# settings structs, so tests can point them at loopback.
set(ZELVO_DEFAULT_BACKEND_ORIGIN "https://panel.zelvonet.invalid" CACHE STRING
    "Default backend origin: the initial AppEnv, the settings default and the second seed endpoint")
set(ZELVO_BUILD_NUMBER "" CACHE STRING "Build number shown beside the version")
# The reverse-domain id of the app: the desktop entry's and the AppStream file's names, the icon
# name, and the Wayland app id (assets/linux/ holds the files under this name).
set(ZELVO_APP_ID "io.zelvonet.Zelvonet")


# Tunnel engine configuration.
set(ZELVO_RULESET_BASE_URL "https://raw.githubusercontent.com/Chocolate4U/Iran-sing-box-rules/rule-set" CACHE STRING
    "Raw-file address of the rule-set branch publishing sing-box binary rule sets for Iran (before /geosite-ir.srs)")
set(ZELVO_APPLE_BUILD OFF CACHE BOOL "Apple-platform build: smart routing is not offered there")
if(ZELVO_APPLE_BUILD)
  set(ZELVO_APPLE_BUILD_VALUE true)
else()
  set(ZELVO_APPLE_BUILD_VALUE false)
endif()

# Latency measurement: the host of the test URL the ping engine fetches through each proxy
# (path "/generate_204", answered with status 204).
set(ZELVO_PING_TEST_HOST "cp.cloudflare.com" CACHE STRING "Host of the ping engine's test URL")

# Tunnel runtime: the reachability check made through a running tunnel (HTTPS, status 204 or 200).
set(ZELVO_PROBE_URL "https://cp.cloudflare.com/generate_204" CACHE STRING
    "Connectivity-check address probed through the tunnel after connecting")

# Backend services. No backend of our own exists yet, so every default stays inside the reserved
# ".invalid" domain (or is empty): a build with the defaults never sends a request to a stranger.
set(ZELVO_SEED_FRONT_ORIGIN "https://cdn.zelvonet.invalid" CACHE STRING
    "CDN-fronted seed endpoint origin (priority 100)")
set(ZELVO_SEED_FRONT_IP "" CACHE STRING
    "IPv4 address of a CDN edge serving the fronted seed's host; empty: no pin")
set(ZELVO_ENDPOINTS_PUBLIC_KEY "REPLACE_WITH_ED25519_PUBLIC_KEY_BASE64" CACHE STRING
    "Base64 Ed25519 public key of the endpoint document's publisher; the placeholder means no document is fetched")
set(ZELVO_HEARTBEAT_KEY "" CACHE STRING
    "Base64 32-byte heartbeat HMAC key, also the second free-access value")
set(ZELVO_FREE_ACCESS_KEY "" CACHE STRING "Base64 32-byte first free-access value")
set(ZELVO_ENDPOINTS_MIRROR_1 "https://raw.mirror.zelvonet.invalid/zelvo-endpoints/main/endpoints.json" CACHE STRING
    "First mirror of the signed endpoint document (raw file of the zelvo-endpoints repository at main)")
set(ZELVO_ENDPOINTS_MIRROR_2 "https://cdn.mirror.zelvonet.invalid/gh/zelvo-endpoints@main/endpoints.json" CACHE STRING
    "Second mirror of the signed endpoint document (the same file through a CDN mirror)")
# DNS-over-HTTPS services, each given up to its path; "?name=<host>&type=A" is appended. The
# public services they stand for are https://1.1.1.1/dns-query, https://1.0.0.1/dns-query,
# https://8.8.8.8/resolve and https://8.8.4.4/resolve.
set(ZELVO_DOH_PROVIDER_1 "https://doh-1.zelvonet.invalid/dns-query" CACHE STRING "First DNS-over-HTTPS service")
set(ZELVO_DOH_PROVIDER_2 "https://doh-2.zelvonet.invalid/dns-query" CACHE STRING "Second DNS-over-HTTPS service")
set(ZELVO_DOH_PROVIDER_3 "https://doh-3.zelvonet.invalid/resolve" CACHE STRING "Third DNS-over-HTTPS service")
set(ZELVO_DOH_PROVIDER_4 "https://doh-4.zelvonet.invalid/resolve" CACHE STRING "Fourth DNS-over-HTTPS service")

# The app's plugin QML modules (Zelvonet.Scan), which the engine loads from files: the folder that
# holds them where the build makes them and where the package installs them, each relative to
# the executable's folder.
include(GNUInstallDirs)
if(WIN32)
  set(ZELVO_QML_INSTALL_DIR ${CMAKE_INSTALL_BINDIR}/qml)
else()
  set(ZELVO_QML_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zelvonet/qml)
endif()
file(RELATIVE_PATH ZELVO_QML_DIR_BUILT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${CMAKE_BINARY_DIR}/qml)
file(RELATIVE_PATH ZELVO_QML_DIR_INSTALLED /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ZELVO_QML_INSTALL_DIR})

# Keep last: every setting above is written into the header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelvo_build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/zelvo_build_settings.h @ONLY)
