# Read by CTest (script mode) before it runs anything: registers one CTest test per GoogleTest suite of a test
# binary, which runs the suite's tests in one process (`--gtest_filter=<suite>.*`).
#
# Why per suite: under the sanitizers a test binary takes about a second only to start (relocating and registering
# the globals of a few hundred megabytes of code), longer than most of its tests; one process per test spent most of
# the unit tests' time starting processes. The tests of one suite share their fixture's type and were written to run
# one after another in one process, as GoogleTest runs them by default.
#
# Expects QEL_BINARIO (the test binary), QEL_AMBIENTE (its tests' environment, a list) and QEL_NOME (the binary's
# name, for the test that reports a binary that cannot list its tests).
#
# `--gtest_list_tests` prints a suite as "Suite." or "Prefix/Suite." (a parameterized or typed suite, perhaps
# followed by "  # TypeParam = ..."), and its tests indented below it.
execute_process(COMMAND "${QEL_BINARIO}" --gtest_list_tests
  OUTPUT_VARIABLE qel_lista ERROR_VARIABLE qel_erros RESULT_VARIABLE qel_rc TIMEOUT 120)
if(NOT qel_rc EQUAL 0)
  # A binary that cannot even list its tests fails as a test of its own, with its own output, instead of silently
  # contributing none.
  add_test(${QEL_NOME}.lista "${QEL_BINARIO}" --gtest_list_tests)
  set_tests_properties(${QEL_NOME}.lista PROPERTIES ENVIRONMENT "${QEL_AMBIENTE}")
  return()
endif()
string(REPLACE ";" "\\;" qel_lista "${qel_lista}")
string(REPLACE "\n" ";" qel_linhas "${qel_lista}")
foreach(qel_linha IN LISTS qel_linhas)
  if(qel_linha MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(qel_suite "${CMAKE_MATCH_1}")
    add_test(${qel_suite} "${QEL_BINARIO}" "--gtest_filter=${qel_suite}.*")
    set_tests_properties(${qel_suite} PROPERTIES ENVIRONMENT "${QEL_AMBIENTE}")
  endif()
endforeach()
