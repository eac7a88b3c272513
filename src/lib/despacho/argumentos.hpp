#pragma once
// Reading command arguments from the call's JSON object, one reader per argument kind, and turning results into
// the JSON answer. Include from .cpp files only (it brings nlohmann-json).
//
// Kinds and their C++ types: text std::string; flag bool; integer 0–255 std::uint8_t; 32/64-bit integers
// std::int32_t, std::uint32_t, std::int64_t, std::uint64_t; number double; single-precision number float;
// optional X std::optional<X>; list of X std::vector<X>; colour Cor; a pair [u64, text] std::pair<...>;
// record R any type with `static std::expected<R, std::string> ler_json(const base::Json&)`.
// Integers refuse numbers written with a fraction or an exponent (3.0 is not an integer here).
#include "base/json.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qel {

struct Cor {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Cor&, const Cor&) = default;
};

// A result sent to the page as a binary buffer instead of JSON.
struct BytesBrutos {
    std::string dados;
};

}  // namespace qel

namespace qel::despacho {

template <typename T>
struct Leitor;

template <typename T>
concept Registro = requires(const base::Json& j) {
    { T::ler_json(j) } -> std::same_as<std::expected<T, std::string>>;
};

namespace detail {

// The value's type and the start of its text: a bounded prefix, never a dump of the whole value (a page may
// send megabytes or hundreds of levels where a number was expected).
inline std::string descrever(const base::Json& v) {
    bool cortado = false;
    std::string texto = base::json_prefixo(v, 40, &cortado);
    if (cortado) texto += "…";
    return std::string(base::json_tipo(v)) + " " + texto;
}

inline std::string esperava(std::string_view tipo, const base::Json& v) {
    return "esperava " + std::string(tipo) + ", veio " + descrever(v);
}

template <typename I>
std::expected<I, std::string> ler_inteiro(const base::Json& v, std::string_view tipo) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
            return std::unexpected("valor fora do intervalo: " + esperava(tipo, v));
        return static_cast<I>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<I>) {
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

}  // namespace detail

template <>
struct Leitor<std::string> {
    static std::expected<std::string, std::string> ler(const base::Json& v) {
        if (!v.is_string()) return std::unexpected(detail::esperava("texto", v));
        return v.get<std::string>();
    }
};

template <>
struct Leitor<bool> {
    static std::expected<bool, std::string> ler(const base::Json& v) {
        if (!v.is_boolean()) return std::unexpected(detail::esperava("booleano", v));
        return v.get<bool>();
    }
};

#define QEL_LEITOR_INTEIRO(TIPO, NOME)                                                                                  \
    template <>                                                                                                         \
    struct Leitor<TIPO> {                                                                                               \
        static std::expected<TIPO, std::string> ler(const base::Json& v) { return detail::ler_inteiro<TIPO>(v, NOME); } \
    };
QEL_LEITOR_INTEIRO(std::uint8_t, "inteiro de 0 a 255")
QEL_LEITOR_INTEIRO(std::uint32_t, "inteiro sem sinal de 32 bits")
QEL_LEITOR_INTEIRO(std::int32_t, "inteiro de 32 bits")
QEL_LEITOR_INTEIRO(std::uint64_t, "inteiro sem sinal de 64 bits")
QEL_LEITOR_INTEIRO(std::int64_t, "inteiro de 64 bits")
#undef QEL_LEITOR_INTEIRO

template <>
struct Leitor<double> {
    static std::expected<double, std::string> ler(const base::Json& v) {
        if (!v.is_number()) return std::unexpected(detail::esperava("número", v));
        return v.get<double>();
    }
};

template <>
struct Leitor<float> {
    static std::expected<float, std::string> ler(const base::Json& v) {
        if (!v.is_number()) return std::unexpected(detail::esperava("número", v));
        return static_cast<float>(v.get<double>());
    }
};

template <typename T>
struct Leitor<std::optional<T>> {
    // Null is none; a missing key is handled by the caller, which knows the key.
    static std::expected<std::optional<T>, std::string> ler(const base::Json& v) {
        if (v.is_null()) return std::optional<T>{};
        auto e = Leitor<T>::ler(v);
        if (!e) return std::unexpected(e.error());
        return std::optional<T>{std::move(*e)};
    }
};

template <typename T>
inline constexpr bool kOpcional = false;
template <typename T>
inline constexpr bool kOpcional<std::optional<T>> = true;

template <typename T>
struct Leitor<std::vector<T>> {
    static std::expected<std::vector<T>, std::string> ler(const base::Json& v) {
        if (!v.is_array()) return std::unexpected(detail::esperava("lista", v));
        std::vector<T> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto e = Leitor<T>::ler(v[i]);
            if (!e) return std::unexpected("elemento " + std::to_string(i) + ": " + e.error());
            out.push_back(std::move(*e));
        }
        return out;
    }
};

template <typename A, typename B>
struct Leitor<std::pair<A, B>> {
    static std::expected<std::pair<A, B>, std::string> ler(const base::Json& v) {
        if (!v.is_array() || v.size() != 2) return std::unexpected(detail::esperava("par [a, b]", v));
        auto a = Leitor<A>::ler(v[0]);
        if (!a) return std::unexpected(a.error());
        auto b = Leitor<B>::ler(v[1]);
        if (!b) return std::unexpected(b.error());
        return std::pair<A, B>{std::move(*a), std::move(*b)};
    }
};

template <>
struct Leitor<Cor> {
    static std::expected<Cor, std::string> ler(const base::Json& v) {
        if (!v.is_array() || v.size() != 3) return std::unexpected(detail::esperava("cor [r, g, b]", v));
        std::uint8_t c[3];
        for (int i = 0; i < 3; ++i) {
            auto e = detail::ler_inteiro<std::uint8_t>(v[static_cast<std::size_t>(i)], "inteiro de 0 a 255");
            if (!e) return std::unexpected(e.error());
            c[i] = *e;
        }
        return Cor{c[0], c[1], c[2]};
    }
};

template <Registro R>
struct Leitor<R> {
    static std::expected<R, std::string> ler(const base::Json& v) {
        if (!v.is_object()) return std::unexpected(detail::esperava("objeto", v));
        return R::ler_json(v);
    }
};

// ---- results ----

template <typename T>
base::Json para_json(const T& valor);

template <typename T>
struct Escritor {
    // Records and plain values: nlohmann's own conversion (records define to_json in their namespace).
    static base::Json escrever(const T& v) { return base::Json(v); }
};

template <typename T>
struct Escritor<std::optional<T>> {
    static base::Json escrever(const std::optional<T>& v) { return v ? para_json(*v) : base::Json(nullptr); }
};

template <typename T>
struct Escritor<std::vector<T>> {
    static base::Json escrever(const std::vector<T>& v) {
        base::Json a = base::Json::array();
        for (const auto& e : v) a.push_back(para_json(e));
        return a;
    }
};

template <typename A, typename B>
struct Escritor<std::pair<A, B>> {
    static base::Json escrever(const std::pair<A, B>& v) { return base::Json::array({para_json(v.first), para_json(v.second)}); }
};

template <>
struct Escritor<Cor> {
    static base::Json escrever(const Cor& c) { return base::Json::array({c.r, c.g, c.b}); }
};

template <typename T>
base::Json para_json(const T& valor) {
    return Escritor<T>::escrever(valor);
}

}  // namespace qel::despacho
