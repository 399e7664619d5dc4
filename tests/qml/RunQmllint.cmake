# Runs qmllint over QML files and fails on any warning. qmllint leaves its exit code at 0 for
# messages of the "info" level; a message of the "warning" level makes it non-zero.
#   cmake -DQMLLINT=<qmllint> [-DIMPORT_DIRS=<dir>[|<dir>...]] [-DRESOURCE_LIST=<file>]
#         (-DFILE_LIST=<file> | -DFILES=<file>[|<file>...]) -P RunQmllint.cmake
# FILE_LIST and RESOURCE_LIST name text files with one path a line (the build writes them from
# the QML module's own lists); FILES and IMPORT_DIRS are joined by "|".

if(NOT QMLLINT)
  message(FATAL_ERROR "QMLLINT is not set")
endif()

set(files "")
if(FILE_LIST)
  file(STRINGS ${FILE_LIST} files)
endif()
if(FILES)
  string(REPLACE "|" ";" more "${FILES}")
  list(APPEND files ${more})
endif()
list(FILTER files EXCLUDE REGEX "^[ \t]*$")
if(NOT files)
  message(FATAL_ERROR "no QML files to lint")
endif()

set(args "")
if(IMPORT_DIRS)
  string(REPLACE "|" ";" dirs "${IMPORT_DIRS}")
  foreach(dir IN LISTS dirs)
    list(APPEND args -I ${dir})
  endforeach()
endif()
if(RESOURCE_LIST)
  file(STRINGS ${RESOURCE_LIST} resources)
  foreach(qrc IN LISTS resources)
    if(qrc)
      list(APPEND args --resource ${qrc})
    endif()
  endforeach()
endif()

execute_process(COMMAND ${QMLLINT} ${args} ${files}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX MATCHALL "(^|\n)Warning: " warnings "${out}")
list(LENGTH warnings count)
list(LENGTH files checked)
if(NOT rc EQUAL 0 OR count GREATER 0)
  message("${out}")
  message(FATAL_ERROR "qmllint: ${count} warning(s) in ${checked} file(s) (exit code ${rc})")
endif()
message("qmllint: no warnings in ${checked} file(s)")
