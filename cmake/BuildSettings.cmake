# Build settings compiled into one header (zelvo_build_settings.h). Services receive them through
# settings structs, so tests can point them at loopback.
set(ZELVO_DEFAULT_BACKEND_ORIGIN "https://panel.zelvonet.invalid" CACHE STRING
    "Default backend origin: the initial AppEnv, the settings default and the second seed endpoint")
set(ZELVO_BUILD_NUMBER "" CACHE STRING "Build number shown beside the version")

configure_file(${CMAKE_CURRENT_LIST_DIR}/zelvo_build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/zelvo_build_settings.h @ONLY)
