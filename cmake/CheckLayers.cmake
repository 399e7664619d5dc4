# Fails when an #include in src/ points from a lower subsystem to a higher one or to one beside
# it, or leaves its folder by "../". Run by the build (target zelvo_layers) and as a test:
#   cmake -DZELVO_SRC=<src folder> -P cmake/CheckLayers.cmake
#
# The layers, bottom to top; folders joined by a comma are beside each other and may not include each
# other. A folder may include any folder of a layer below its own. Because each folder only
# reaches layers below it, the graph between folders can hold no cycle.
set(layers util storage,profiles,qr l10n,engine,backend latency library tunnel service shell ui cli,app)

if(NOT ZELVO_SRC)
  message(FATAL_ERROR "ZELVO_SRC is not set")
endif()

set(level 0)
foreach(line IN LISTS layers)
  string(REPLACE "," ";" beside "${line}")
  foreach(folder IN LISTS beside)
    set(rank_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults "")
file(GLOB folders RELATIVE ${ZELVO_SRC} ${ZELVO_SRC}/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${ZELVO_SRC}/${folder})
    continue()
  endif()
  if(NOT DEFINED rank_${folder})
    string(APPEND faults "  src/${folder} is in no layer: add it to cmake/CheckLayers.cmake\n")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${ZELVO_SRC} ${ZELVO_SRC}/${folder}/*.h ${ZELVO_SRC}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${ZELVO_SRC}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${include}")
      if(path MATCHES "\\.\\./")
        string(APPEND faults "  src/${source}: \"${path}\" leaves its folder; include it by its folder\n")
        continue()
      endif()
      if(NOT path MATCHES "^([A-Za-z0-9_]+)/")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      if(target STREQUAL folder OR NOT IS_DIRECTORY ${ZELVO_SRC}/${target})
        continue()
      endif()
      if(NOT DEFINED rank_${target})
        continue() # reported once for the folder itself
      endif()
      if(NOT rank_${target} LESS rank_${folder})
        if(rank_${target} EQUAL rank_${folder})
          set(how "beside")
        else()
          set(how "above")
        endif()
        string(APPEND faults "  src/${source}: \"${path}\" — ${target} is ${how} ${folder}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes against the layers (bottom to top: util → storage, profiles, qr → "
    "l10n, engine, backend → latency → library → tunnel → service → shell → ui → cli, app):\n${faults}")
endif()
