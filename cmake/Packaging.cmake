# Installing and packaging.
#
# Install rules for both programs and, on Linux, the tunnel service with its systemd unit and the
# desktop integration files (desktop entry with the link schemes, icons, AppStream metainfo, manual
# pages, copyright with the bundled font's licence, changelog); on Windows, windeployqt on the
# installed executables. CPack makes a Debian
# package on Linux (scripts/package) and an NSIS installer on Windows (CMakePresets.json).
#
# Everything takes its version from project(... VERSION ...) in the top CMakeLists.txt, which is
# also what "--version" of both programs prints (zelvo_build_settings.h).

include(GNUInstallDirs)

option(ZELVO_PACKAGE "Configure a package build: derive the package's QML dependencies and check the release notes" OFF)
set(ZELVO_PACKAGE_MAINTAINER "Zelvonet developers <packages@zelvonet.invalid>" CACHE STRING
    "Maintainer of the packages, \"Name <address>\"")
set(ZELVO_SINGBOX_EXE "" CACHE FILEPATH
    "Windows installer: a sing-box.exe placed beside the app (the engine is not built here); empty: none")

set(_zelvo_linux ${PROJECT_SOURCE_DIR}/assets/linux)
set(_zelvo_templates ${PROJECT_SOURCE_DIR}/cmake/packaging)
set(_zelvo_gen ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_zelvo_gen})

# --- Release notes ---------------------------------------------------------------------------
# The newest <release> of the metainfo file is this version's release notes; the Debian changelog
# is made from it. A version bumped in CMake without notes fails a package build.
file(READ ${_zelvo_linux}/${ZELVO_APP_ID}.metainfo.xml _zelvo_metainfo)
string(REGEX MATCH "<release version=\"([^\"]+)\" date=\"([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\">"
       _zelvo_release "${_zelvo_metainfo}")
set(_zelvo_release_version "${CMAKE_MATCH_1}")
set(_zelvo_release_y "${CMAKE_MATCH_2}")
set(_zelvo_release_m "${CMAKE_MATCH_3}")
set(_zelvo_release_d "${CMAKE_MATCH_4}")
set(_zelvo_release_body "")
if(_zelvo_release)
  # Its notes: from that tag to the first "</release>" after it (the newest release comes first).
  string(FIND "${_zelvo_metainfo}" "${_zelvo_release}" _start)
  string(SUBSTRING "${_zelvo_metainfo}" ${_start} -1 _rest)
  string(FIND "${_rest}" "</release>" _end)
  string(SUBSTRING "${_rest}" 0 ${_end} _zelvo_release_body)
endif()
if(NOT _zelvo_release_version STREQUAL PROJECT_VERSION)
  set(_zelvo_msg "${_zelvo_linux}/${ZELVO_APP_ID}.metainfo.xml: the newest <release> is \"${_zelvo_release_version}\", "
                 "the project's version ${PROJECT_VERSION}; add this version's release notes there")
  if(ZELVO_PACKAGE)
    message(FATAL_ERROR ${_zelvo_msg})
  else()
    message(WARNING ${_zelvo_msg})
  endif()
endif()

# --- Installed programs ----------------------------------------------------------------------
set(_zelvo_programs zelvonet-cli)
if(TARGET zelvonet)
  list(PREPEND _zelvo_programs zelvonet)
endif()
if(TARGET zelvonet-service)
  list(APPEND _zelvo_programs zelvonet-service)
endif()
if(WIN32)
  # The DLLs they load are gathered below (zelvo_runtime).
  install(TARGETS ${_zelvo_programs} RUNTIME_DEPENDENCY_SET zelvo_runtime RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(TARGETS ${_zelvo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The QR scanner's plugin module (src/ui/scan), where the app looks for it: ZELVO_QML_INSTALL_DIR
# (cmake/BuildSettings.cmake), relative to the executable's folder.
if(TARGET zelvo_scan)
  if(WIN32)
    # The DLLs it loads join the programs' (zelvo_runtime); Qt's come from windeployqt, which
    # finds QtMultimedia among the screens' imports.
    install(TARGETS zelvo_scan RUNTIME_DEPENDENCY_SET zelvo_runtime LIBRARY DESTINATION ${ZELVO_QML_INSTALL_DIR}/Zelvonet/Scan)
  else()
    install(TARGETS zelvo_scan LIBRARY DESTINATION ${ZELVO_QML_INSTALL_DIR}/Zelvonet/Scan)
  endif()
  install(FILES ${CMAKE_BINARY_DIR}/qml/Zelvonet/Scan/qmldir DESTINATION ${ZELVO_QML_INSTALL_DIR}/Zelvonet/Scan)
endif()

if(UNIX AND NOT APPLE)
  # Desktop entry (registers the app as the handler of the share-link schemes, so a click on a
  # link starts "zelvonet LINK"), AppStream metainfo, and the icon in the hicolor theme at every
  # size the theme has a folder for, plus the scalable logo.
  install(FILES ${_zelvo_linux}/${ZELVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_zelvo_linux}/${ZELVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/brand/zelvo_icon_${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ZELVO_APP_ID}.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/assets/brand/zelvo_logo.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ZELVO_APP_ID}.svg)

  # The tunnel service's systemd unit, where Debian's systemd reads the units of packages. It
  # names /usr/bin/zelvonet-service, so it comes only with an installation under /usr (the
  # package's); the maintainer scripts (cmake/packaging) add the engine's user and enable it.
  if(TARGET zelvonet-service AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    install(FILES ${_zelvo_linux}/zelvonet.service DESTINATION /lib/systemd/system)
  endif()

  # Manual pages and the changelog, compressed the way Debian wants them (gzip -9n: no name,
  # no time stamp, so the same input gives the same bytes).
  find_program(ZELVO_GZIP gzip)
  function(_zelvo_gzip source target)
    add_custom_command(OUTPUT ${target}
      COMMAND ${ZELVO_GZIP} -9nc ${source} > ${target}
      DEPENDS ${source} VERBATIM)
  endfunction()

  # The changelog: this version's entry from the metainfo release notes (its <li> items).
  set(_zelvo_changes "")
  string(REGEX MATCHALL "<li>[^<]*</li>" _zelvo_items "${_zelvo_release_body}")
  if(NOT _zelvo_items)
    string(REGEX MATCHALL "<p>[^<]*</p>" _zelvo_items "${_zelvo_release_body}")
  endif()
  foreach(item IN LISTS _zelvo_items)
    string(REGEX REPLACE "</?(li|p)>" "" item "${item}")
    string(REGEX REPLACE "[ \t\r\n]+" " " item "${item}")
    string(STRIP "${item}" item)
    string(REPLACE ";" "," item "${item}")
    # One bullet per item, wrapped to 80 columns with continuation lines indented by four.
    string(REPLACE " " ";" _words "${item}.")
    set(_line "  *")
    foreach(word IN LISTS _words)
      string(LENGTH "${_line} ${word}" _len)
      if(_len GREATER 80 AND NOT _line STREQUAL "  *")
        string(APPEND _zelvo_changes "${_line}\n")
        set(_line "    ${word}")
      else()
        string(APPEND _line " ${word}")
      endif()
    endforeach()
    string(APPEND _zelvo_changes "${_line}\n")
  endforeach()
  # The day of the week for the RFC 5322 date (Sakamoto's method).
  if(_zelvo_release_y)
    math(EXPR _y "${_zelvo_release_y}")
    math(EXPR _m "${_zelvo_release_m}")
    math(EXPR _d "${_zelvo_release_d}")
    set(_t 0 3 2 5 0 3 5 1 4 6 2 4)
    if(_m LESS 3)
      math(EXPR _y "${_y} - 1")
    endif()
    math(EXPR _i "${_m} - 1")
    list(GET _t ${_i} _tm)
    math(EXPR _dow "(${_y} + ${_y} / 4 - ${_y} / 100 + ${_y} / 400 + ${_tm} + ${_d}) % 7")
    set(_days Sun Mon Tue Wed Thu Fri Sat)
    set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET _days ${_dow} _zelvo_wday)
    list(GET _months ${_i} _zelvo_mon)
    set(ZELVO_CHANGELOG_DATE "${_zelvo_wday}, ${_zelvo_release_d} ${_zelvo_mon} ${_zelvo_release_y} 00:00:00 +0000")
  endif()
  set(ZELVO_CHANGELOG_ENTRIES "${_zelvo_changes}")
  configure_file(${_zelvo_templates}/changelog.in ${_zelvo_gen}/changelog @ONLY)

  # The copyright file: the app, and the Vazirmatn font built into it with the full text of its
  # licence (the SIL Open Font License) as the font's own OFL.txt gives it.
  set(_zelvo_ofl ${PROJECT_SOURCE_DIR}/assets/fonts/OFL.txt)
  if(EXISTS ${_zelvo_ofl})
    file(STRINGS ${_zelvo_ofl} _zelvo_ofl_lines ENCODING UTF-8)
    set(ZELVO_FONT_COPYRIGHT "")
    set(ZELVO_FONT_LICENSE "")
    set(_in_licence OFF)
    foreach(line IN LISTS _zelvo_ofl_lines)
      if(NOT _in_licence AND line MATCHES "^Copyright (.*)$")
        string(APPEND ZELVO_FONT_COPYRIGHT " ${CMAKE_MATCH_1}\n")
        continue()
      endif()
      if(NOT _in_licence AND line STREQUAL "")
        continue()
      endif()
      set(_in_licence ON)
      string(STRIP "${line}" line)
      if(line STREQUAL "")
        string(APPEND ZELVO_FONT_LICENSE " .\n")
      else()
        string(APPEND ZELVO_FONT_LICENSE " ${line}\n")
      endif()
    endforeach()
    string(STRIP "${ZELVO_FONT_COPYRIGHT}" ZELVO_FONT_COPYRIGHT)
    string(REGEX REPLACE "( \\.\n)+$" "" ZELVO_FONT_LICENSE "${ZELVO_FONT_LICENSE}")
    string(REGEX REPLACE "\n$" "" ZELVO_FONT_LICENSE "${ZELVO_FONT_LICENSE}")
    configure_file(${_zelvo_templates}/copyright.in ${_zelvo_gen}/copyright @ONLY)
  elseif(ZELVO_PACKAGE)
    message(FATAL_ERROR "${_zelvo_ofl} is missing: run scripts/setup, which fetches the font and its licence")
  endif()

  if(ZELVO_GZIP)
    _zelvo_gzip(${_zelvo_gen}/changelog ${_zelvo_gen}/changelog.gz)
    _zelvo_gzip(${_zelvo_linux}/zelvonet.1 ${_zelvo_gen}/zelvonet.1.gz)
    _zelvo_gzip(${_zelvo_linux}/zelvonet-cli.1 ${_zelvo_gen}/zelvonet-cli.1.gz)
    _zelvo_gzip(${_zelvo_linux}/zelvonet-service.8 ${_zelvo_gen}/zelvonet-service.8.gz)
    add_custom_target(zelvo_package_docs ALL
      DEPENDS ${_zelvo_gen}/changelog.gz ${_zelvo_gen}/zelvonet.1.gz ${_zelvo_gen}/zelvonet-cli.1.gz
              ${_zelvo_gen}/zelvonet-service.8.gz)
    install(FILES ${_zelvo_gen}/zelvonet.1.gz ${_zelvo_gen}/zelvonet-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    if(TARGET zelvonet-service)
      install(FILES ${_zelvo_gen}/zelvonet-service.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
    endif()
    install(FILES ${_zelvo_gen}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  if(EXISTS ${_zelvo_gen}/copyright)
    install(FILES ${_zelvo_gen}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
endif()

if(WIN32)
  # Qt's own libraries, QML modules and plugins beside the installed executables, found from the
  # QML files the app imports; then every other DLL they load (vcpkg's OpenSSL, QtKeychain,
  # QCoro, libqrencode, ZXing), but nothing of Windows itself.
  set(ZELVO_QT_PREFIX "${QT6_INSTALL_PREFIX}" CACHE PATH
      "Qt's installation prefix: vcpkg's installed tree, or a Qt installer's msvc folder")
  find_program(ZELVO_WINDEPLOYQT windeployqt
    HINTS "${ZELVO_QT_PREFIX}/tools/Qt6/bin" "${ZELVO_QT_PREFIX}/${QT6_INSTALL_BINS}" "${ZELVO_QT_PREFIX}/bin")
  if(NOT ZELVO_WINDEPLOYQT)
    message(WARNING "windeployqt not found: the installed app will lack Qt's libraries")
  endif()
  install(CODE "
    set(_bin \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    execute_process(COMMAND \"${ZELVO_WINDEPLOYQT}\" --release --no-translations --no-system-d3d-compiler
                            --no-opengl-sw --qmldir \"${PROJECT_SOURCE_DIR}/src/ui/qml\"
                            \"\${_bin}/zelvonet.exe\" \"\${_bin}/zelvonet-cli.exe\"
                    COMMAND_ERROR_IS_FATAL ANY)
  ")
  install(RUNTIME_DEPENDENCY_SET zelvo_runtime
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^[Qq]t6"
    POST_EXCLUDE_REGEXES "[/\\\\][Ss]ystem32[/\\\\]" "[/\\\\][Ww]indows[/\\\\]"
    DIRECTORIES "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin"
    DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ZELVO_SINGBOX_EXE)
    # The engine is looked for beside the executable first after ZELVO_SINGBOX.
    install(PROGRAMS ${ZELVO_SINGBOX_EXE} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME sing-box.exe)
  endif()
endif()

# --- CPack -----------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME zelvonet)
set(CPACK_PACKAGE_VENDOR "Zelvonet developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZELVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop proxy and VPN client for the sing-box engine")
set(CPACK_PACKAGE_DESCRIPTION
"Zelvonet collects proxy server configs (share links, JSON outbounds,
WireGuard files and subscriptions), measures which servers answer and how
fast, and connects through the chosen one by running the tunnel engine
sing-box, which it watches, reconnecting after a drop.

The package holds the app, its command-line tool zelvonet-cli, the
tunnel service zelvonet-service that creates the tunnel for every local
user without a password (started at boot by systemd; the engine runs as
the system user zelvonet-engine with network capabilities only), and the
desktop entry that opens config links in the running app. The engine
sing-box is not included: install it beside the app, in a folder on PATH,
or name it in the variable ZELVO_SINGBOX.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zelvonet")
set(CPACK_PACKAGE_EXECUTABLES zelvonet "Zelvonet")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/" "/node_modules/" "/screenshots/")

if(UNIX AND NOT APPLE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # zelvonet_<version>_<arch>.deb
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELVO_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Shared libraries: dpkg-shlibdeps reads them from the programs.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # What no linker records: the QML modules the screens import, as qmlimportscanner finds them in
  # src/ui/qml, mapped to their Debian packages by dpkg; and the SVG image plugin that draws the
  # logo (loaded by name at run time); Qt's own translations, for the toolkit's dialogs in the app's
  # language.
  set(_zelvo_depends libqt6svg6 qt6-translations-l10n)
  if(ZELVO_PACKAGE)
    find_program(ZELVO_QMLIMPORTSCANNER qmlimportscanner
      HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}" REQUIRED)
    execute_process(
      COMMAND ${ZELVO_QMLIMPORTSCANNER} -rootPath ${PROJECT_SOURCE_DIR}/src/ui/qml
              -importPath "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}"
      OUTPUT_VARIABLE _zelvo_imports RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "qmlimportscanner failed (${_rc})")
    endif()
    string(JSON _n LENGTH "${_zelvo_imports}")
    math(EXPR _last "${_n} - 1")
    set(_qmldirs "")
    foreach(i RANGE ${_last})
      string(JSON _type ERROR_VARIABLE _e GET "${_zelvo_imports}" ${i} type)
      string(JSON _path ERROR_VARIABLE _e GET "${_zelvo_imports}" ${i} path)
      if(_type STREQUAL "module" AND _path AND EXISTS "${_path}/qmldir")
        list(APPEND _qmldirs "${_path}/qmldir")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _qmldirs)
    execute_process(COMMAND dpkg-query --search ${_qmldirs} OUTPUT_VARIABLE _owners RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dpkg-query could not name the packages of the QML modules ${_qmldirs}")
    endif()
    string(REGEX MATCHALL "(^|\n)[^:\n]+" _owner_names "${_owners}")
    foreach(owner IN LISTS _owner_names)
      string(STRIP "${owner}" owner)
      list(APPEND _zelvo_depends ${owner})
    endforeach()
    list(REMOVE_DUPLICATES _zelvo_depends)
    list(SORT _zelvo_depends)
    message(STATUS "Package dependencies besides the shared libraries: ${_zelvo_depends}")
  endif()
  # adduser makes the engine's system user (postinst).
  list(APPEND _zelvo_depends adduser)
  list(JOIN _zelvo_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  # The tunnel service: its user, enabled and started on installation, stopped on removal.
  if(TARGET zelvonet-service)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
        ${_zelvo_templates}/postinst ${_zelvo_templates}/prerm ${_zelvo_templates}/postrm)
  endif()
  # pkexec raises the wrapper's rights to create the tunnel interface when the tunnel service is
  # not running; without either the user must start the app as root. A CJK font shows the Chinese texts (Vazirmatn has no such glyphs).
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-cjk")
elseif(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_PACKAGE_FILE_NAME "zelvonet-${PROJECT_VERSION}-win64-setup")
  set(CPACK_NSIS_PACKAGE_NAME "Zelvonet")
  set(CPACK_NSIS_DISPLAY_NAME "Zelvonet ${PROJECT_VERSION}")
  set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/assets/brand/zelvonet.ico")
  set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/assets/brand/zelvonet.ico")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\zelvonet.exe")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY bin)
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN zelvonet.exe)
  # The start-menu entry comes from CPACK_PACKAGE_EXECUTABLES. The link schemes are registered for
  # the installing user only (HKCU\Software\Classes), so a click on a link starts
  # "zelvonet.exe LINK"; the uninstaller removes the keys that still point at this installation.
  # The same schemes as the Linux desktop entry's x-scheme-handler types.
  file(STRINGS ${_zelvo_linux}/${ZELVO_APP_ID}.desktop _zelvo_mime REGEX "^MimeType=")
  string(REGEX MATCHALL "x-scheme-handler/[a-z0-9]+" _zelvo_schemes "${_zelvo_mime}")
  list(TRANSFORM _zelvo_schemes REPLACE "^x-scheme-handler/" "")
  set(_zelvo_install "")
  set(_zelvo_uninstall "")
  foreach(scheme IN LISTS _zelvo_schemes)
    string(APPEND _zelvo_install "  !insertmacro ZelvoRegisterScheme ${scheme}\n")
    string(APPEND _zelvo_uninstall "  !insertmacro ZelvoUnregisterScheme ${scheme}\n")
  endforeach()
  # CPack writes these values into CPackConfig.cmake unescaped, so the quotes are escaped twice.
  set(CPACK_NSIS_DEFINES "!include \\\"${_zelvo_templates}/nsis-schemes.nsh\\\"")
  set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "${_zelvo_install}")
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "${_zelvo_uninstall}")
endif()

include(CPack)
