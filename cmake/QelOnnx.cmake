# ONNX Runtime comes from the npm package onnxruntime-node (installed by scripts/dependencias): only its x86-64
# Linux library is used, copied into a folder onnx/ beside each executable that loads it.
set(QEL_ONNX_LIB ${PROJECT_SOURCE_DIR}/node_modules/onnxruntime-node/bin/napi-v6/linux/x64/libonnxruntime.so.1)
if(NOT EXISTS ${QEL_ONNX_LIB})
  message(FATAL_ERROR "falta ${QEL_ONNX_LIB}: rode scripts/dependencias (npm ci) antes de configurar")
endif()

# qel_onnx_ao_lado(ALVO PASTA): a target ALVO that puts the library at PASTA/onnx/libonnxruntime.so.1.
function(qel_onnx_ao_lado alvo pasta)
  add_custom_command(OUTPUT ${pasta}/onnx/libonnxruntime.so.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pasta}/onnx
    COMMAND ${CMAKE_COMMAND} -E copy ${QEL_ONNX_LIB} ${pasta}/onnx/libonnxruntime.so.1
    DEPENDS ${QEL_ONNX_LIB}
    COMMENT "ONNX Runtime em ${pasta}/onnx"
    VERBATIM)
  add_custom_target(${alvo} ALL DEPENDS ${pasta}/onnx/libonnxruntime.so.1)
endfunction()
