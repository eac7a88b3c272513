// The argument readers and answer writers of every kind, compiled once for all command files (see argumentos.hpp).
#include "lib/despacho/argumentos.hpp"

#include "base/json.hpp"
#include "lib/despacho/tabela.hpp"

#include <limits>

namespace qel::despacho {

namespace detail {

namespace {

// The value's type and the start of its text: a bounded prefix, never a dump of the whole value (a page may
// send megabytes or hundreds of levels where a number was expected).
std::string descrever(const base::Json& v) {
    bool cortado = false;
    std::string texto = base::json_prefixo(v, 40, &cortado);
    if (cortado) texto += "…";
    return std::string(base::json_tipo(v)) + " " + texto;
}

// Accepts a JSON integer only when it fits `I`, so the casts below never wrap: 300 for an 8-bit
// kind is an interval error. A number held as floating point, such as 3.0, matches neither branch
// and gets the plain type error at the end.
template <typename I>
std::expected<I, std::string> ler_inteiro(const base::Json& v, std::string_view tipo) {
    // Tested first because nlohmann also answers true to `is_number_integer` for unsigned values,
    // and one above the signed 64-bit maximum would turn negative if read as `int64_t`.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            return std::unexpected("valor fora do intervalo: " + esperava(tipo, v));
        return static_cast<I>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<I>) {
            // Must come before the cast to unsigned: -1 would become the largest 64-bit value,
            // which passes the maximum test when `I` is `std::uint64_t`.
            if (n < 0) return std::unexpected("valor fora do intervalo: " + esperava(tipo, v));
            if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                return std::unexpected("valor fora do intervalo: " + esperava(tipo, v));
        } else {
            if (n < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
                return std::unexpected("valor fora do intervalo: " + esperava(tipo, v));
        }
        return static_cast<I>(n);
    }
    return std::unexpected(esperava(tipo, v));
}

}  // namespace

std::string esperava(std::string_view tipo, const base::Json& v) {
    return "esperava " + std::string(tipo) + ", veio " + descrever(v);
}

bool json_nulo(const base::Json& v) { return v.is_null(); }

// Without `tamanho` any length passes, zero included; with 2, an array of three items gets the
// same error as a value that is no array.
std::expected<std::size_t, std::string> json_lista(const base::Json& v, std::string_view tipo,
                                                   std::optional<std::size_t> tamanho) {
    if (!v.is_array() || (tamanho && v.size() != *tamanho)) return std::unexpected(esperava(tipo, v));
    return v.size();
}

// No bounds check: `i` must be below the length that `json_lista` returned for the same value.
const base::Json& json_item(const base::Json& v, std::size_t i) { return v[i]; }

std::expected<void, std::string> json_objeto(const base::Json& v) {
    if (!v.is_object()) return std::unexpected(esperava("objeto", v));
    return {};
}

// Has three outcomes: an error when the call has no usable body, a null pointer when the key is
// absent, and otherwise a pointer into the body, valid only while that body lives unchanged. A key
// present with JSON null gives a non-null pointer, so the caller can tell it from a missing key.
std::expected<const base::Json*, std::string> valor_da_chave(const Contexto& c, const char* chave) {
    if (!c.corpo) return std::unexpected(erro_argumento(c.comando, chave, c.corpo_invalido));
    const auto it = c.corpo->find(chave);
    if (it == c.corpo->end()) return nullptr;
    return &*it;
}

// Passing through a Json value adds the quotes and the escapes.
void anexar_texto(std::string& saida, std::string_view v) { saida += base::json_texto(base::Json(v)); }
void anexar_inteiro(std::string& saida, std::int64_t v) { saida += std::to_string(v); }
void anexar_natural(std::string& saida, std::uint64_t v) { saida += std::to_string(v); }
// Not `std::to_string`, which would fix six decimals. NaN and the infinities come out as null, as
// nlohmann's dump writes them.
void anexar_numero(std::string& saida, double v) { saida += base::json_texto(base::Json(v)); }
void anexar_json(std::string& saida, const base::Json& v) { saida += base::json_texto(v); }

}  // namespace detail

std::expected<std::string, std::string> Leitor<std::string>::ler(const base::Json& v) {
    if (!v.is_string()) return std::unexpected(detail::esperava("texto", v));
    return v.get<std::string>();
}

std::expected<bool, std::string> Leitor<bool>::ler(const base::Json& v) {
    if (!v.is_boolean()) return std::unexpected(detail::esperava("booleano", v));
    return v.get<bool>();
}

// Defines the readers that the header only declares, so each type here needs its declaration
// there. `NOME` is the wording shown in the error.
#define QEL_LEITOR_INTEIRO(TIPO, NOME) \
    std::expected<TIPO, std::string> Leitor<TIPO>::ler(const base::Json& v) { return detail::ler_inteiro<TIPO>(v, NOME); }
QEL_LEITOR_INTEIRO(std::uint8_t, "inteiro de 0 a 255")
QEL_LEITOR_INTEIRO(std::uint32_t, "inteiro sem sinal de 32 bits")
QEL_LEITOR_INTEIRO(std::int32_t, "inteiro de 32 bits")
QEL_LEITOR_INTEIRO(std::uint64_t, "inteiro sem sinal de 64 bits")
QEL_LEITOR_INTEIRO(std::int64_t, "inteiro de 64 bits")
#undef QEL_LEITOR_INTEIRO

std::expected<double, std::string> Leitor<double>::ler(const base::Json& v) {
    // Integers are taken too, so 3 reads as 3.0, although the integer readers refuse 3.0.
    if (!v.is_number()) return std::unexpected(detail::esperava("número", v));
    return v.get<double>();
}

std::expected<float, std::string> Leitor<float>::ler(const base::Json& v) {
    if (!v.is_number()) return std::unexpected(detail::esperava("número", v));
    // Read as a double and then narrowed, so 0.1 becomes the nearest float.
    return static_cast<float>(v.get<double>());
}

// Takes exactly three components, each from 0 to 255: [255, 128, 0] is a colour, while [0, 300, 0]
// fails at its second item with the interval error of that item.
std::expected<Cor, std::string> Leitor<Cor>::ler(const base::Json& v) {
    if (!v.is_array() || v.size() != 3) return std::unexpected(detail::esperava("cor [r, g, b]", v));
    std::uint8_t c[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto e = detail::ler_inteiro<std::uint8_t>(v[i], "inteiro de 0 a 255");
        if (!e) return std::unexpected(e.error());
        c[i] = *e;
    }
    return Cor{c[0], c[1], c[2]};
}

void Escritor<Cor>::escrever(std::string& saida, const Cor& c) {
    // `std::to_string` promotes each 8-bit component to int, so digits are written and not a
    // character. Cor{255, 0, 7} appends [255,0,7], the form the reader accepts.
    saida += '[' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' + std::to_string(c.b) + ']';
}

}  // namespace qel::despacho
