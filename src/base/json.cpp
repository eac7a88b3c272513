#include "base/json.hpp"

namespace base {

std::expected<Json, std::string> json_ler(std::string_view texto) noexcept {
    try {
        return Json::parse(texto.begin(), texto.end());
    } catch (const Json::parse_error& e) {
        return std::unexpected(std::string("JSON inválido na posição ") + std::to_string(e.byte) + ": " + e.what());
    } catch (const std::exception& e) {
        return std::unexpected(std::string("JSON inválido: ") + e.what());
    }
}

std::string json_texto(const Json& valor) noexcept {
    try {
        return valor.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return "null";
    }
}

std::string json_texto_bonito(const Json& valor, int recuo) noexcept {
    try {
        return valor.dump(recuo, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return "null";
    }
}

std::string_view json_tipo(const Json& valor) noexcept {
    switch (valor.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "booleano";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "inteiro";
    case Json::value_t::number_float: return "número com fração";
    case Json::value_t::string: return "texto";
    case Json::value_t::array: return "lista";
    case Json::value_t::object: return "objeto";
    case Json::value_t::binary: return "binário";
    case Json::value_t::discarded: return "descartado";
    }
    return "desconhecido";
}

}  // namespace base
