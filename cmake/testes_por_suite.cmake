# Read by CTest (script mode) before it runs anything: registers the GoogleTest suites of a test binary as CTest
# tests of a few consecutive suites each, run in one process (`--gtest_filter=<suite>.*:<suite>.*...`).
#
# Why not one process per test: under the sanitizers a test binary takes a third of a second to over half a second
# only to start (relocating and registering the globals of a few hundred megabytes of code), longer than most of its
# tests, and one process per test or per suite spent most of the unit tests' time starting processes. The tests of a
# binary were written to run one after another in one process, as GoogleTest runs them by default.
#
# Expects QEL_BINARIO (the test binary), QEL_AMBIENTE (its tests' environment, a list), QEL_NOME (the binary's
# name, for the test that reports a binary that cannot list its tests) and QEL_ROTULO (the tests' label: their kind).
#
# `--gtest_list_tests` prints a suite as "Suite." or "Prefix/Suite." (a parameterized or typed suite, perhaps
# followed by "  # TypeParam = ..."), and its tests indented below it.
execute_process(COMMAND "${QEL_BINARIO}" --gtest_list_tests
  OUTPUT_VARIABLE qel_lista ERROR_VARIABLE qel_erros RESULT_VARIABLE qel_rc TIMEOUT 120)
if(NOT qel_rc EQUAL 0)
  # A binary that cannot even list its tests fails as a test of its own, with its own output, instead of silently
  # contributing none.
  add_test(${QEL_NOME}.lista "${QEL_BINARIO}" --gtest_list_tests)
  set_tests_properties(${QEL_NOME}.lista PROPERTIES ENVIRONMENT "${QEL_AMBIENTE}" LABELS "${QEL_ROTULO}")
  return()
endif()
string(REPLACE ";" "\\;" qel_lista "${qel_lista}")
string(REPLACE "\n" ";" qel_linhas "${qel_lista}")
set(qel_suites "")
foreach(qel_linha IN LISTS qel_linhas)
  if(qel_linha MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    list(APPEND qel_suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
# Most suites run in a fraction of their binary's start-up: a few consecutive suites share one process, so the
# unit tests no longer spend half their processor time starting binaries. A test of one suite keeps the suite's
# name; one of several is named "<first suite>+<how many more>", and its output names every suite and test it ran.
set(QEL_SUITES_POR_TESTE 8)
list(LENGTH qel_suites qel_total)
set(qel_inicio 0)
while(qel_inicio LESS qel_total)
  math(EXPR qel_fim "${qel_inicio} + ${QEL_SUITES_POR_TESTE} - 1")
  if(NOT qel_fim LESS qel_total)
    math(EXPR qel_fim "${qel_total} - 1")
  endif()
  set(qel_filtro "")
  foreach(qel_i RANGE ${qel_inicio} ${qel_fim})
    list(GET qel_suites ${qel_i} qel_suite)
    list(APPEND qel_filtro "${qel_suite}.*")
  endforeach()
  list(GET qel_suites ${qel_inicio} qel_nome)
  math(EXPR qel_mais "${qel_fim} - ${qel_inicio}")
  if(qel_mais GREATER 0)
    set(qel_nome "${qel_nome}+${qel_mais}")
  endif()
  list(JOIN qel_filtro ":" qel_filtro)
  add_test(${qel_nome} "${QEL_BINARIO}" "--gtest_filter=${qel_filtro}")
  set_tests_properties(${qel_nome} PROPERTIES ENVIRONMENT "${QEL_AMBIENTE}" LABELS "${QEL_ROTULO}")
  math(EXPR qel_inicio "${qel_fim} + 1")
endwhile()
