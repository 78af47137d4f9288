# Run by CTest before the tests (see velkarn_discover_tests in
# tests/CMakeLists.txt): lists a test program's GoogleTest cases and writes one
# CTest test per group of cases, a group being a suite or, for a suite of more
# than CASES_PER_PROCESS cases, a part of it. Each group runs in one
# process with a filter naming its cases, so GoogleTest's own output names
# the case that failed or crashed ("[ RUN      ]", "[  FAILED  ]").
#
# A test is named <program>:<suite>, or <program>:<suite>#<part> when the
# suite is split; suites of the same name live in different programs.
# Disabled cases are registered one by one and disabled, as CTest's own
# discovery does, so that CTest lists them as not run.

function(velkarn_write_case_groups)
  cmake_parse_arguments(PARSE_ARGV 0 arg ""
                        "PROGRAM;NAME;WORKING_DIRECTORY;CASES_PER_PROCESS;DISCOVERY_TIMEOUT;FILTER;OUTPUT" "PROPERTIES")
  set(filter)
  if(arg_FILTER)
    set(filter "--gtest_filter=${arg_FILTER}")
  endif()
  execute_process(COMMAND "${arg_PROGRAM}" --gtest_list_tests ${filter}
                  WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}" TIMEOUT ${arg_DISCOVERY_TIMEOUT}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
  endif()

  # "Suite." lines, each followed by "  Case" lines; a parameterised or typed
  # one ends in a comment ("  # GetParam() = ..."), which may hold anything.
  string(REGEX REPLACE "  +#[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite ${CMAKE_MATCH_1})
      list(APPEND suites ${suite})
      set(cases_${suite})
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND suite)
      list(APPEND cases_${suite} ${CMAKE_MATCH_1})
    elseif(NOT line STREQUAL "")
      # A line that is neither would be a case lost without a word.
      message(FATAL_ERROR "${arg_PROGRAM} --gtest_list_tests printed a line not understood: '${line}'")
    endif()
  endforeach()

  # A case's time limit is a group's limit for each of its cases.
  list(FIND arg_PROPERTIES TIMEOUT timeout_at)
  set(timeout)
  if(timeout_at GREATER_EQUAL 0)
    math(EXPR value_at "${timeout_at} + 1")
    list(GET arg_PROPERTIES ${value_at} timeout)
    list(REMOVE_AT arg_PROPERTIES ${timeout_at} ${value_at})
  endif()
  set(properties)
  foreach(property IN LISTS arg_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  set(script)
  foreach(suite IN LISTS suites)
    set(enabled)
    foreach(case IN LISTS cases_${suite})
      if(suite MATCHES "^DISABLED_" OR case MATCHES "^DISABLED_")
        string(APPEND script
          "add_test([==[${arg_NAME}:${suite}.${case}]==] [==[${arg_PROGRAM}]==] "
          "[==[--gtest_filter=${suite}.${case}]==] --gtest_also_run_disabled_tests)\n"
          "set_tests_properties([==[${arg_NAME}:${suite}.${case}]==] PROPERTIES DISABLED TRUE)\n")
      else()
        list(APPEND enabled ${case})
      endif()
    endforeach()
    list(LENGTH enabled count)
    if(count EQUAL 0)
      continue()
    endif()
    # As few parts as the limit allows, the cases dealt out in turn, so that
    # the heavy end of a parameter sweep (the largest sizes, listed side by
    # side) is shared among the parts.
    math(EXPR parts "(${count} + ${arg_CASES_PER_PROCESS} - 1) / ${arg_CASES_PER_PROCESS}")
    math(EXPR last "${parts} - 1")
    foreach(part RANGE ${last})
      set(group)
      set(at ${part})
      while(at LESS count)
        list(GET enabled ${at} case)
        list(APPEND group "${suite}.${case}")
        math(EXPR at "${at} + ${parts}")
      endwhile()
      list(JOIN group ":" group_filter)
      set(name "${arg_NAME}:${suite}")
      if(parts GREATER 1)
        math(EXPR number "${part} + 1")
        string(APPEND name "#${number}")
      endif()
      set(group_properties "${properties}")
      if(timeout)
        list(LENGTH group group_size)
        math(EXPR group_timeout "${timeout} * ${group_size}")
        string(APPEND group_properties " TIMEOUT ${group_timeout}")
      endif()
      string(APPEND script
        "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${group_filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]"
        "${group_properties})\n")
    endforeach()
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${script}")
endfunction()
