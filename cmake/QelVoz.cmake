# The speech libraries beside an executable, in voz/: the speech library (our stand-in, ferramentas/parakeet), the
# OpenMP runtime when the system has one, and links to the tensor libraries the language model loads from llama/
# in the same folder, so the process holds one copy of them whichever loads first.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libgomp.so.1 OUTPUT_VARIABLE QEL_GOMP OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${QEL_GOMP}" OR NOT EXISTS "${QEL_GOMP}")
  set(QEL_GOMP "")
endif()

# qel_voz_ao_lado(ALVO PASTA): a target ALVO that fills PASTA/voz (PASTA also gets llama/ from qel_llama_ao_lado).
function(qel_voz_ao_lado alvo pasta)
  set(saidas ${pasta}/voz/libparakeet.so ${pasta}/voz/libggml-base.so ${pasta}/voz/libggml.so)
  set(omp)
  if(QEL_GOMP)
    list(APPEND saidas ${pasta}/voz/libgomp.so.1)
    set(omp COMMAND ${CMAKE_COMMAND} -E create_symlink ${QEL_GOMP} ${pasta}/voz/libgomp.so.1)
  endif()
  add_custom_command(OUTPUT ${saidas}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pasta}/voz
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:parakeet> ${pasta}/voz/libparakeet.so
    COMMAND ${CMAKE_COMMAND} -E create_symlink ../llama/libggml-base.so ${pasta}/voz/libggml-base.so
    COMMAND ${CMAKE_COMMAND} -E create_symlink ../llama/libggml.v0.4.0.so ${pasta}/voz/libggml.so
    ${omp}
    DEPENDS parakeet
    COMMENT "bibliotecas da voz em ${pasta}/voz"
    VERBATIM)
  add_custom_target(${alvo} ALL DEPENDS ${saidas})
endfunction()
