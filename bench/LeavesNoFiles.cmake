# Runs a benchmark once with a temporary directory of its own (TMPDIR) and
# fails when it exits with an error or leaves anything there.
#   cmake -DPROGRAM=<path> -DDIRECTORY=<fresh folder> -P LeavesNoFiles.cmake
file(REMOVE_RECURSE "${DIRECTORY}")
file(MAKE_DIRECTORY "${DIRECTORY}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${DIRECTORY}" "${PROGRAM}" --benchmark_min_time=0.0001
                RESULT_VARIABLE result)
file(GLOB left "${DIRECTORY}/*")
file(REMOVE_RECURSE "${DIRECTORY}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
if(left)
  message(FATAL_ERROR "${PROGRAM} left behind: ${left}")
endif()
