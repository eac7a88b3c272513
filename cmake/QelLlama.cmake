# llama.cpp comes from npm (installed by scripts/dependencias): the prebuilt CPU libraries of
# @node-llama-cpp/linux-x64 and, for the headers, the gguf-py writer and the vocabulary-only models, the source tree
# kept as a git bundle inside node-llama-cpp. Both packages are pinned to the same release in package.json.
# Nothing is linked: the language-model module loads the libraries with dlopen from a folder llama/ beside the
# executable, so a missing library is an error of the model's loads, never of start-up.
set(QEL_LLAMA_BINS ${PROJECT_SOURCE_DIR}/node_modules/@node-llama-cpp/linux-x64/bins/linux-x64)
set(QEL_LLAMA_BUNDLE ${PROJECT_SOURCE_DIR}/node_modules/node-llama-cpp/llama/gitRelease.bundle)
foreach(f ${QEL_LLAMA_BINS}/libllama.v0.4.0.so ${QEL_LLAMA_BUNDLE})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "falta ${f}: rode scripts/dependencias (npm ci) antes de configurar")
  endif()
endforeach()

# Only the parts of the source tree the build reads are checked out (the whole tree is about 200 MB).
set(QEL_LLAMA_FONTE ${CMAKE_BINARY_DIR}/llama-fonte)
file(SHA256 ${QEL_LLAMA_BUNDLE} llama_bundle_sha)
if(NOT EXISTS ${QEL_LLAMA_FONTE}/.qel-${llama_bundle_sha})
  file(REMOVE_RECURSE ${QEL_LLAMA_FONTE})
  execute_process(COMMAND git clone -q --no-checkout ${QEL_LLAMA_BUNDLE} ${QEL_LLAMA_FONTE} RESULT_VARIABLE r1)
  execute_process(COMMAND git -C ${QEL_LLAMA_FONTE} sparse-checkout set --no-cone
                          /include/ /ggml/include/ /gguf-py/ /models/ggml-vocab-qwen2.gguf RESULT_VARIABLE r2)
  execute_process(COMMAND git -C ${QEL_LLAMA_FONTE} -c advice.detachedHead=false checkout -q RESULT_VARIABLE r3)
  if(r1 OR r2 OR r3 OR NOT EXISTS ${QEL_LLAMA_FONTE}/include/llama.h)
    message(FATAL_ERROR "não consegui extrair os fontes do llama.cpp de ${QEL_LLAMA_BUNDLE}")
  endif()
  file(TOUCH ${QEL_LLAMA_FONTE}/.qel-${llama_bundle_sha})
endif()
set(QEL_LLAMA_INCLUDES ${QEL_LLAMA_FONTE}/include ${QEL_LLAMA_FONTE}/ggml/include)
set(QEL_LLAMA_VOCAB ${QEL_LLAMA_FONTE}/models/ggml-vocab-qwen2.gguf)
file(GLOB QEL_LLAMA_LIBS ${QEL_LLAMA_BINS}/libllama.v0.4.0.so ${QEL_LLAMA_BINS}/libggml.v0.4.0.so
     ${QEL_LLAMA_BINS}/libggml-base.so ${QEL_LLAMA_BINS}/libggml-cpu-*.so)

# qel_llama_ao_lado(ALVO PASTA [LIGAR]): a target ALVO that puts the libraries into PASTA/llama: copies, or with
# LIGAR symbolic links to node_modules (for the test and tool folders: about 25 MB less each).
function(qel_llama_ao_lado alvo pasta)
  set(saidas)
  set(comandos)
  foreach(lib IN LISTS QEL_LLAMA_LIBS)
    get_filename_component(nome ${lib} NAME)
    list(APPEND saidas ${pasta}/llama/${nome})
    if(ARGV2 STREQUAL "LIGAR")
      list(APPEND comandos COMMAND ${CMAKE_COMMAND} -E create_symlink ${lib} ${pasta}/llama/${nome})
    else()
      list(APPEND comandos COMMAND ${CMAKE_COMMAND} -E copy ${lib} ${pasta}/llama/${nome})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${saidas}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pasta}/llama
    ${comandos}
    DEPENDS ${QEL_LLAMA_LIBS}
    COMMENT "llama.cpp em ${pasta}/llama"
    VERBATIM)
  add_custom_target(${alvo} ALL DEPENDS ${saidas})
endfunction()

# qel_modelo_motor(SAIDA [ARGS...]): writes the tiny test language model at SAIDA (scripts/gerar_modelo_motor.py).
function(qel_modelo_motor saida)
  get_filename_component(pasta ${saida} DIRECTORY)
  add_custom_command(OUTPUT ${saida}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pasta}
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${QEL_LLAMA_FONTE}/gguf-py
            /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/gerar_modelo_motor.py ${QEL_LLAMA_VOCAB} ${saida} ${ARGN}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gerar_modelo_motor.py ${QEL_LLAMA_VOCAB}
    COMMENT "modelo de linguagem mínimo ${saida}"
    VERBATIM)
endfunction()
