#include "base/protegido.hpp"

#include "base/log.hpp"

#include <exception>

namespace base {

bool executar_protegido(std::string_view modulo, std::string_view o_que, const std::function<void()>& fn) noexcept {
    try {
        try {
            fn();
            return true;
        } catch (const std::exception& e) {
            log(modulo, "{} morreu: {}", o_que, e.what());
        } catch (...) {
            log(modulo, "{} morreu: exceção desconhecida", o_que);
        }
    } catch (...) {
        // Logging itself failed (no memory for the line): the task is still over, and the thread goes on.
    }
    return false;
}

}  // namespace base
