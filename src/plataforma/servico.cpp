/*
 * Closes a held file descriptor on destruction or replacement; a negative one means none is held.
 */
#include "plataforma/servico.hpp"

#include <unistd.h>

namespace plataforma {

DescritorServico& DescritorServico::operator=(DescritorServico&& o) noexcept {
    if (this != &o) {
        if (m_fd >= 0) ::close(m_fd);
        // Leaves -1 in the source, so its destructor won't close the descriptor taken here.
        m_fd = std::exchange(o.m_fd, -1);
    }
    return *this;
}

DescritorServico::~DescritorServico() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace plataforma
