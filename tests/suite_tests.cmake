# Included by ctest as it starts (ovrin_suite_tests): one test per GoogleTest
# suite of OVRIN_SUITE_EXECUTABLE, running the whole suite in one process.
# An executable that cannot list its suites shows as one failing test.
execute_process(COMMAND "${OVRIN_SUITE_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  add_test("${OVRIN_SUITE_TARGET}.listing" "${OVRIN_SUITE_EXECUTABLE}" --gtest_list_tests)
  set_tests_properties("${OVRIN_SUITE_TARGET}.listing" PROPERTIES ${OVRIN_SUITE_PROPERTIES})
  return()
endif()
# Suites stand at the start of their lines, cases indented below them.
string(REGEX MATCHALL "(^|\n)[^ \n#][^ \n]*\\." suites "${listing}")
foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" suite "${suite}")
  add_test("${suite}" "${OVRIN_SUITE_EXECUTABLE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES ${OVRIN_SUITE_PROPERTIES})
endforeach()
