#include "lib/processo.hpp"

namespace qel {

Processo& processo() {
    static Processo p;
    return p;
}

}  // namespace qel
