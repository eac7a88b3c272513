#include "fendra/src/directory/footer.hpp"

namespace fendra::directory {

std::expected<Footer, std::string> footer_from_json(std::string_view) {
    return std::unexpected(std::string("footer reading needs the engine JSON reader"));
}

}  // namespace fendra::directory
