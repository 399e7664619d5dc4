# Build settings compiled into one header (zelvo_build_settings.h). Services receive them through
# settings structs, so tests can point them at loopback.
set(ZELVO_DEFAULT_BACKEND_ORIGIN "https://panel.zelvonet.invalid" CACHE STRING
    "Default backend origin: the initial AppEnv, the settings default and the second seed endpoint")
set(ZELVO_BUILD_NUMBER "" CACHE STRING "Build number shown beside the version")


# Tunnel engine configuration.
set(ZELVO_RULESET_BASE_URL "https://raw.githubusercontent.com/Chocolate4U/Iran-sing-box-rules/rule-set" CACHE STRING
    "Raw-file address of the rule-set branch publishing sing-box binary rule sets for Iran (before /geosite-ir.srs)")
set(ZELVO_APPLE_BUILD OFF CACHE BOOL "Apple-platform build: smart routing is not offered there")
if(ZELVO_APPLE_BUILD)
  set(ZELVO_APPLE_BUILD_VALUE true)
else()
  set(ZELVO_APPLE_BUILD_VALUE false)
endif()

# Keep last: every setting above is written into the header.
configure_file(${CMAKE_CURRENT_LIST_DIR}/zelvo_build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/zelvo_build_settings.h @ONLY)
