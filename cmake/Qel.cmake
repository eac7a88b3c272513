# Shared build helpers.
#
# Every library collects its own sources (src/**/*.cpp) and tests (tests/**/*_test.cpp), so a new file joins the build
# without touching a shared list; CONFIGURE_DEPENDS re-globs on each build.

# Written only when its text differs (file(CONFIGURE) leaves an equal file untouched): every library compiles it, so a
# fresh time stamp at each configure would rebuild every library and relink the program on a build with nothing new.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/qel_vazio.cpp CONTENT "// keeps a library with no sources yet linkable\n")

# qel_biblioteca(NOME DIR dir [DEPS ...] [INCLUDE dir] [EXPOR caminho...] [EXCLUIR regex...] [APARTE regex...]): a
# static library of every .cpp under DIR, except files ending in _test.cpp and what EXCLUIR matches, compiled in
# groups (qel_agrupar) but for what APARTE matches: files that are alternatives of one another, defining the same
# names, each compile on their own. EXPOR names what of src/ the
# library shows to itself and to whoever links it (see qel_expor); without EXPOR it shows INCLUDE, or the project root.
function(qel_biblioteca nome)
  cmake_parse_arguments(A "" "DIR;INCLUDE" "DEPS;EXCLUIR;EXPOR;APARTE" ${ARGN})
  file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  list(FILTER fontes EXCLUDE REGEX "_test\\.cpp$")
  if(QEL_CODIGO_DE_TESTE)
    list(FILTER fontes EXCLUDE REGEX "_de_produto\\.cpp$")
  else()
    list(FILTER fontes EXCLUDE REGEX "_de_teste\\.cpp$")
  endif()
  foreach(padrao IN LISTS A_EXCLUIR)
    list(FILTER fontes EXCLUDE REGEX "${padrao}")
  endforeach()
  qel_separar(fontes aparte ${A_APARTE})
  qel_agrupar(grupos ${nome} ${QEL_FONTES_POR_GRUPO} ${fontes})
  add_library(${nome} STATIC ${grupos} ${aparte} ${CMAKE_BINARY_DIR}/qel_vazio.cpp)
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

# qel_separar(FONTES APARTE padrao...): moves what a pattern matches from the list in FONTES to the list in APARTE,
# the files that compile on their own instead of in a group.
function(qel_separar fontes_var aparte_var)
  set(fontes ${${fontes_var}})
  set(aparte)
  foreach(padrao IN LISTS ARGN)
    set(estes ${fontes})
    list(FILTER estes INCLUDE REGEX "${padrao}")
    list(APPEND aparte ${estes})
    list(FILTER fontes EXCLUDE REGEX "${padrao}")
  endforeach()
  set(${fontes_var} ${fontes} PARENT_SCOPE)
  set(${aparte_var} ${aparte} PARENT_SCOPE)
endfunction()

# qel_agrupar(SAIDA NOME TAMANHO fonte...): sources compiled a group at a time. Each folder's files (up to TAMANHO
# of them) become one translation unit that includes them, so the headers they share (the standard library, the test
# framework, the JSON library, the module's own) are read and their templates made once per group instead of once per
# file: most of a file's compile time is those headers. The group files include the sources by a path relative to
# themselves, which is the same in every clone, so the compiler cache shares them too. A file's own names therefore
# meet its folder's other files: what a file keeps to itself (an unnamed namespace, `static`) must not repeat a name
# of another file in the folder, nor a name a later file of its group takes from elsewhere; the test
# compilacao.nomes_dos_grupos (scripts/nomes_dos_grupos.py, over the list of groups in grupos.txt) fails when one
# does. Files other than .cpp are left as they are. SAIDA gets what the target compiles.
set(QEL_FONTES_POR_GRUPO 8 CACHE STRING "library sources compiled together as one translation unit (1: each apart)")
set(QEL_TESTES_POR_GRUPO 12 CACHE STRING "test files compiled together as one translation unit (1: each apart)")
function(qel_agrupar saida nome tamanho)
  set(pasta ${CMAKE_CURRENT_BINARY_DIR}/${nome}_grupos)
  set(resultado)
  set(por_pasta)
  list(SORT ARGN)
  foreach(fonte IN LISTS ARGN)
    if(NOT fonte MATCHES "\\.cpp$" OR tamanho LESS 2)
      list(APPEND resultado ${fonte})
      continue()
    endif()
    get_filename_component(dir ${fonte} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${dir}" chave)
    list(APPEND por_pasta ${chave})
    list(APPEND fontes_${chave} ${fonte})
  endforeach()
  list(REMOVE_DUPLICATES por_pasta)
  foreach(chave IN LISTS por_pasta)
    list(GET fontes_${chave} 0 primeiro)
    file(RELATIVE_PATH base ${PROJECT_SOURCE_DIR} ${primeiro})
    get_filename_component(base ${base} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${base}" base)
    list(LENGTH fontes_${chave} total)
    set(parte 0)
    set(inicio 0)
    while(inicio LESS total)
      math(EXPR fim "${inicio} + ${tamanho} - 1")
      if(fim GREATER_EQUAL total)
        math(EXPR fim "${total} - 1")
      endif()
      if(inicio EQUAL fim)
        list(GET fontes_${chave} ${inicio} sozinho)
        list(APPEND resultado ${sozinho})
      else()
        set(conteudo "")
        foreach(i RANGE ${inicio} ${fim})
          list(GET fontes_${chave} ${i} fonte)
          file(RELATIVE_PATH rel ${pasta} ${fonte})
          string(APPEND conteudo "#include \"${rel}\"\n")
        endforeach()
        file(CONFIGURE OUTPUT ${pasta}/${base}_${parte}.cpp CONTENT "${conteudo}" @ONLY)
        # A source included by the group is no longer the main file, so GCC warns on each of its classes with a
        # member whose type is file-local; in the group that type is still local to the group's one unit.
        set_source_files_properties(${pasta}/${base}_${parte}.cpp PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
        list(APPEND resultado ${pasta}/${base}_${parte}.cpp)
        set_property(GLOBAL APPEND PROPERTY QEL_GRUPOS ${pasta}/${base}_${parte}.cpp)
      endif()
      math(EXPR parte "${parte} + 1")
      math(EXPR inicio "${fim} + 1")
    endwhile()
  endforeach()
  set(${saida} ${resultado} PARENT_SCOPE)
endfunction()

# The groups of this configure, one file a line, written once every folder has made its own; a group file left
# from an earlier configure is not in it.
function(qel_grupos_escrever)
  get_property(grupos GLOBAL PROPERTY QEL_GRUPOS)
  list(JOIN grupos "\n" texto)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/grupos.txt CONTENT "${texto}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qel_grupos_escrever)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME compilacao.nomes_dos_grupos
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/nomes_dos_grupos.py ${CMAKE_BINARY_DIR}/grupos.txt)

# qel_testes(NOME DIR dir DEPS ... [AMBIENTE VAR=valor ...] [APARTE regex...]): one GoogleTest executable of every
# *_test.cpp under DIR, compiled in groups (qel_agrupar) but for what APARTE matches, registered with CTest one test
# per GoogleTest suite (cmake/testes_por_suite.cmake). The suites are listed when ctest runs, so a failing test
# binary never breaks the build itself. Every test gets QEL_FONTE (the checkout) and what AMBIENTE adds in its
# environment: paths reach the tests that way, never as compile definitions, so the objects do not depend on where
# the checkout is.
function(qel_testes nome)
  cmake_parse_arguments(A "" "DIR" "DEPS;AMBIENTE;APARTE" ${ARGN})
  file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${A_DIR}/*_test.cpp)
  # The tests of the test-only code (*_de_teste_test.cpp) exist only where that code is built.
  if(NOT QEL_CODIGO_DE_TESTE)
    list(FILTER fontes EXCLUDE REGEX "_de_teste_test\\.cpp$")
  endif()
  if(NOT fontes)
    return()
  endif()
  qel_separar(fontes aparte ${A_APARTE})
  qel_agrupar(grupos ${nome} ${QEL_TESTES_POR_GRUPO} ${fontes})
  add_executable(${nome} ${grupos} ${aparte})
  target_link_libraries(${nome} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main Threads::Threads)
  # A position-dependent test binary starts in half the time: the loader has no millions of relative relocations to
  # apply before main (measured on the largest test binary under the sanitizers: 1.1 s to 0.6 s per start).
  target_link_options(${nome} PRIVATE -no-pie)
  set(ambiente "QEL_FONTE=${PROJECT_SOURCE_DIR}" ${A_AMBIENTE})
  # The kind of test, for `ctest -L` and the run's timing report: the engine's own, or the application's.
  if(nome MATCHES "^fendra")
    set(rotulo motor)
  else()
    set(rotulo unidade)
  endif()
  set(arquivo ${CMAKE_CURRENT_BINARY_DIR}/${nome}_suites.cmake)
  file(GENERATE OUTPUT ${arquivo} CONTENT
    "set(QEL_NOME [==[${nome}]==])\nset(QEL_BINARIO [==[$<TARGET_FILE:${nome}>]==])\nset(QEL_AMBIENTE [==[${ambiente}]==])\nset(QEL_ROTULO [==[${rotulo}]==])\ninclude([==[${PROJECT_SOURCE_DIR}/cmake/testes_por_suite.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${arquivo})
endfunction()

# qel_fuzz_pasta(DIR dir DEPS ... [ITERACOES nome=N ...]): every DIR/<name>_fuzz.cpp is a fuzz target
# (LLVMFuzzerTestOneInput), seeded from DIR/<name>_corpus/ when that folder exists. It is built with our own driver
# (cmake/fuzz_driver.cpp), which feeds the corpus and a bounded number of mutations from a fresh seed it prints, and
# runs as a CTest test: under ASan/UBSan in the asan preset. N mutations (20,000 unless ITERACOES names the target)
# are the long run of `make test-longo`; `make test` runs a quarter of them. The driver is compiled once for every
# fuzz target.
add_library(qel_fuzz_driver OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_driver.cpp)
function(qel_fuzz_pasta)
  cmake_parse_arguments(A "" "DIR" "DEPS;ITERACOES" ${ARGN})
  file(GLOB fontes CONFIGURE_DEPENDS ${A_DIR}/*_fuzz.cpp)
  foreach(fonte IN LISTS fontes)
    get_filename_component(nome ${fonte} NAME_WE)
    add_executable(${nome} ${fonte})
    target_link_libraries(${nome} PRIVATE qel_fuzz_driver ${A_DEPS})
    set(iteracoes 20000)
    foreach(par IN LISTS A_ITERACOES)
      if(par MATCHES "^${nome}=([0-9]+)$")
        set(iteracoes ${CMAKE_MATCH_1})
      endif()
    endforeach()
    string(REGEX REPLACE "_fuzz$" "_corpus" corpus ${nome})
    if(EXISTS ${A_DIR}/${corpus})
      add_test(NAME fuzz.${nome} COMMAND ${nome} --iteracoes=${iteracoes} ${A_DIR}/${corpus})
    else()
      add_test(NAME fuzz.${nome} COMMAND ${nome} --iteracoes=${iteracoes})
    endif()
    set_tests_properties(fuzz.${nome} PROPERTIES LABELS fuzz)
  endforeach()
endfunction()
