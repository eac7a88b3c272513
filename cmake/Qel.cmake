# Shared build helpers.
#
# Every library collects its own sources (src/**/*.cpp) and tests (tests/**/*_test.cpp), so a new file joins the build
# without touching a shared list; CONFIGURE_DEPENDS re-globs on each build.

file(WRITE ${CMAKE_BINARY_DIR}/qel_vazio.cpp "// keeps a library with no sources yet linkable\n")

# qel_biblioteca(NOME DIR dir [DEPS ...] [INCLUDE dir] [EXPOR caminho...] [EXCLUIR regex...]): a static library of
# every .cpp under DIR, except files ending in _test.cpp and what EXCLUIR matches. EXPOR names what of src/ the
# library shows to itself and to whoever links it (see qel_expor); without EXPOR it shows INCLUDE, or the project root.
function(qel_biblioteca nome)
  cmake_parse_arguments(A "" "DIR;INCLUDE" "DEPS;EXCLUIR;EXPOR" ${ARGN})
  file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  list(FILTER fontes EXCLUDE REGEX "_test\\.cpp$")
  foreach(padrao IN LISTS A_EXCLUIR)
    list(FILTER fontes EXCLUDE REGEX "${padrao}")
  endforeach()
  add_library(${nome} STATIC ${fontes} ${CMAKE_BINARY_DIR}/qel_vazio.cpp)
  if(A_EXPOR)
    qel_expor(${nome} ${A_EXPOR})
  elseif(A_INCLUDE)
    target_include_directories(${nome} PUBLIC ${A_INCLUDE})
  else()
    target_include_directories(${nome} PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
  if(A_DEPS)
    target_link_libraries(${nome} PUBLIC ${A_DEPS})
  endif()
endfunction()

# qel_expor(ALVO caminho...): makes each src/<caminho> (a folder or one header) includable as "<caminho>" by ALVO and
# by what links it, and nothing else of src/. Each library gets an include root of its own in the build tree that
# holds links to what it exposes, and sees only its own root and those of its declared dependencies: a header of a
# layer above, or of a module not declared as a dependency, is not found and the build fails.
function(qel_expor alvo)
  set(raiz ${CMAKE_BINARY_DIR}/expostos/${alvo})
  file(REMOVE_RECURSE ${raiz})  # what is no longer exposed goes at the next configure
  foreach(caminho IN LISTS ARGN)
    get_filename_component(pai ${raiz}/${caminho} DIRECTORY)
    file(MAKE_DIRECTORY ${pai})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${caminho} ${raiz}/${caminho} SYMBOLIC)
  endforeach()
  target_include_directories(${alvo} PUBLIC ${raiz})
endfunction()

# qel_testes(NOME DIR dir DEPS ... [AMBIENTE VAR=valor ...]): one GoogleTest executable of every *_test.cpp under DIR,
# registered with CTest. Tests are listed when ctest runs (PRE_TEST), so a failing test binary never breaks the build
# itself. Every test gets QEL_FONTE (the checkout) and what AMBIENTE adds in its environment: paths reach the tests
# that way, never as compile definitions, so the objects do not depend on where the checkout is.
function(qel_testes nome)
  cmake_parse_arguments(A "" "DIR" "DEPS;AMBIENTE" ${ARGN})
  file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
  if(NOT fontes)
    return()
  endif()
  add_executable(${nome} ${fontes})
  target_link_libraries(${nome} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${nome} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  # gtest_discover_tests passes its PROPERTIES on as separate words, so a list of variables would lose all but the
  # first: the environment is set by a file CTest reads after the discovered tests, on the list discovery leaves.
  set(ambiente "QEL_FONTE=${PROJECT_SOURCE_DIR}" ${A_AMBIENTE})
  set(arquivo ${CMAKE_CURRENT_BINARY_DIR}/${nome}_ambiente.cmake)
  file(CONFIGURE OUTPUT ${arquivo} @ONLY CONTENT
    "if(@nome@_TESTS)\n  set_tests_properties(\${@nome@_TESTS} PROPERTIES ENVIRONMENT [==[@ambiente@]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${arquivo})
endfunction()

# qel_fuzz_pasta(DIR dir DEPS ...): every DIR/<name>_fuzz.cpp is a fuzz target (LLVMFuzzerTestOneInput), seeded from
# DIR/<name>_corpus/ when that folder exists. It is built with our own driver (cmake/fuzz_driver.cpp), which feeds the
# corpus and a bounded number of mutations, and runs as a CTest test: under ASan/UBSan in the asan preset.
function(qel_fuzz_pasta)
  cmake_parse_arguments(A "" "DIR" "DEPS" ${ARGN})
  file(GLOB fontes CONFIGURE_DEPENDS ${A_DIR}/*_fuzz.cpp)
  foreach(fonte IN LISTS fontes)
    get_filename_component(nome ${fonte} NAME_WE)
    add_executable(${nome} ${fonte} ${PROJECT_SOURCE_DIR}/cmake/fuzz_driver.cpp)
    target_link_libraries(${nome} PRIVATE ${A_DEPS})
    string(REGEX REPLACE "_fuzz$" "_corpus" corpus ${nome})
    if(EXISTS ${A_DIR}/${corpus})
      add_test(NAME fuzz.${nome} COMMAND ${nome} --iteracoes=20000 ${A_DIR}/${corpus})
    else()
      add_test(NAME fuzz.${nome} COMMAND ${nome} --iteracoes=20000)
    endif()
  endforeach()
endfunction()
