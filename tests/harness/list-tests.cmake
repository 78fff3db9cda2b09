# Run by CTest before the tests (each test program's include file, see ferro_gtest): lists the
# program's tests under Wine, once per build of the program, and adds them to the run.
# Each test is a CTest test of its own, with a clean world (wine-run), except the rows of a
# table (a parameterized suite, named <instantiation>/<suite>): one run of the program takes
# all of a table's rows in turn, each row making and removing its own fixture, which spares
# the table a Wine start, a clean-up and a server's work per row. Such a test is named
# <instantiation>/<suite>.*, and wine-run notes what its rows gave for tests/summary.
#
# Set by the include file: FERRO_PROGRAM, FERRO_EMULATOR (a list), FERRO_LIST_FILE,
# FERRO_WORKING_DIR, FERRO_TEST_PROPERTIES (a list).

if(NOT EXISTS "${FERRO_PROGRAM}")
  get_filename_component(name "${FERRO_PROGRAM}" NAME_WE)
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
  return()
endif()

if(NOT EXISTS "${FERRO_LIST_FILE}" OR NOT "${FERRO_LIST_FILE}" IS_NEWER_THAN "${FERRO_PROGRAM}")
  execute_process(
    COMMAND ${FERRO_EMULATOR} "${FERRO_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${FERRO_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${FERRO_PROGRAM} failed (${result}):\n${listing}")
  endif()
  file(WRITE "${FERRO_LIST_FILE}" "${listing}")
endif()

# The listing: "Suite." lines, each followed by its tests as "  Test" (a row of a table with
# "  # GetParam() = ..." after it). Windows ends each line with CR LF.
file(STRINGS "${FERRO_LIST_FILE}" lines)
set(suite "")
set(tables "")
foreach(line IN LISTS lines)
  string(REPLACE "\r" "" line "${line}")
  if(line MATCHES "^([^ ]+)\\.( +#.*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    set(test "${suite}.${CMAKE_MATCH_1}") # before the next match clears CMAKE_MATCH_1
    if(suite MATCHES "/")
      list(FIND tables "${suite}" known)
      if(known EQUAL -1)
        list(APPEND tables "${suite}")
        add_test("${suite}.*" ${FERRO_EMULATOR} "${FERRO_PROGRAM}" "--gtest_filter=${suite}.*")
        set_tests_properties("${suite}.*" PROPERTIES WORKING_DIRECTORY "${FERRO_WORKING_DIR}"
                                                     ${FERRO_TEST_PROPERTIES})
      endif()
    else()
      add_test("${test}" ${FERRO_EMULATOR} "${FERRO_PROGRAM}" "--gtest_filter=${test}")
      # A test that skips itself is reported as skipped. A table is not: its other rows ran.
      set_tests_properties(
        "${test}" PROPERTIES WORKING_DIRECTORY "${FERRO_WORKING_DIR}" SKIP_REGULAR_EXPRESSION
                             "\\[  SKIPPED \\]" ${FERRO_TEST_PROPERTIES})
    endif()
  endif()
endforeach()
