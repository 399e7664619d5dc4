# Runs the screenshot renderer several times in a row, one look and language a run, each in a
# fresh output folder: a run that crashes or fails to write a screen fails the test. Screens
# are made, closed and made again many times in a run, which is where drawing faults show.
# cmake -DSHOTS=zelvonet-screenshots -DOUT=DIR -DRUNS="dark:en light:fa ..." -P RepeatScreenshots.cmake
separate_arguments(RUNS)
set(n 0)
foreach(run IN LISTS RUNS)
  math(EXPR n "${n} + 1")
  string(REPLACE ":" ";" parts "${run}")
  list(GET parts 0 look)
  list(GET parts 1 language)
  set(dir "${OUT}/run-${n}")
  file(REMOVE_RECURSE "${dir}")
  string(TIMESTAMP start "%s")
  execute_process(COMMAND "${SHOTS}" --look ${look} --language ${language} "${dir}"
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  string(TIMESTAMP end "%s")
  math(EXPR took "${end} - ${start}")
  file(GLOB shots "${dir}/*.png")
  list(LENGTH shots count)
  message(STATUS "run ${n} (${look}, ${language}): exit ${result}, ${count} screens, ${took} s")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "run ${n} (${look}, ${language}) ended with ${result}:\n${errors}")
  endif()
  if(count EQUAL 0)
    message(FATAL_ERROR "run ${n} (${look}, ${language}) wrote no screens")
  endif()
endforeach()
