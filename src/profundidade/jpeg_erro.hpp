#pragma once
// libjpeg's error handling for the decoder and the encoder: a fatal error formats its message and jumps back to
// the setjmp of the call that owns the struct (which must hold no object with a destructor past that point).
#include <jpeglib.h>

#include <csetjmp>

namespace qel::profundidade::detail {

struct ErroJpeg {
    jpeg_error_mgr base;
    std::jmp_buf salto;
    char texto[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] inline void jpeg_sair(j_common_ptr c) {
    auto* e = reinterpret_cast<ErroJpeg*>(c->err);
    (*c->err->format_message)(c, e->texto);
    std::longjmp(e->salto, 1);
}

}  // namespace qel::profundidade::detail
