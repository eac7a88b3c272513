#pragma once
// Reading command arguments from the call's JSON object, one reader per argument kind, and writing results as the
// JSON answer's text. The readers and writers of each kind are compiled once, in argumentos.cpp: a command file
// only instantiates the thin templates that pick them, and needs nlohmann's full header only when its own bodies
// build JSON (then it includes base/json.hpp itself).
//
// Kinds and their C++ types: text std::string; flag bool; integer 0–255 std::uint8_t; 32/64-bit integers
// std::int32_t, std::uint32_t, std::int64_t, std::uint64_t; number double; single-precision number float;
// optional X std::optional<X>; list of X std::vector<X>; colour Cor; a pair [u64, text] std::pair<...>;
// record R any type with `static std::expected<R, std::string> ler_json(const base::Json&)`.
// Integers refuse numbers written with a fraction or an exponent (3.0 is not an integer here).
//
// Results: text, flags, integers, numbers, base::Json, Cor, and optionals, lists and pairs of them are written
// here; any other type (a record with to_json in its namespace) goes through nlohmann's own conversion, in the
// command file that returns it.
#include "base/json_fwd.hpp"

#include <concepts>
#include <cstdint>
#include <expected>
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

// "esperava <tipo>, veio <the value's type and the start of its text>".
std::string esperava(std::string_view tipo, const base::Json& v);
[[nodiscard]] bool json_nulo(const base::Json& v);
// The array's length; `tipo` names the expected kind in the error. With `tamanho`, only that length is taken.
std::expected<std::size_t, std::string> json_lista(const base::Json& v, std::string_view tipo,
                                                   std::optional<std::size_t> tamanho = std::nullopt);
const base::Json& json_item(const base::Json& v, std::size_t i);
std::expected<void, std::string> json_objeto(const base::Json& v);

}  // namespace detail

#define QEL_LEITOR(TIPO)                                                  \
    template <>                                                           \
    struct Leitor<TIPO> {                                                 \
        static std::expected<TIPO, std::string> ler(const base::Json& v); \
    };
QEL_LEITOR(std::string)
QEL_LEITOR(bool)
QEL_LEITOR(std::uint8_t)
QEL_LEITOR(std::uint32_t)
QEL_LEITOR(std::int32_t)
QEL_LEITOR(std::uint64_t)
QEL_LEITOR(std::int64_t)
QEL_LEITOR(double)
QEL_LEITOR(float)
QEL_LEITOR(Cor)
#undef QEL_LEITOR

template <typename T>
struct Leitor<std::optional<T>> {
    // Null is none; a missing key is handled by the caller, which knows the key.
    static std::expected<std::optional<T>, std::string> ler(const base::Json& v) {
        if (detail::json_nulo(v)) return std::optional<T>{};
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
        const auto n = detail::json_lista(v, "lista");
        if (!n) return std::unexpected(n.error());
        std::vector<T> out;
        out.reserve(*n);
        for (std::size_t i = 0; i < *n; ++i) {
            auto e = Leitor<T>::ler(detail::json_item(v, i));
            if (!e) return std::unexpected("elemento " + std::to_string(i) + ": " + e.error());
            out.push_back(std::move(*e));
        }
        return out;
    }
};

template <typename A, typename B>
struct Leitor<std::pair<A, B>> {
    static std::expected<std::pair<A, B>, std::string> ler(const base::Json& v) {
        if (auto n = detail::json_lista(v, "par [a, b]", 2); !n) return std::unexpected(n.error());
        auto a = Leitor<A>::ler(detail::json_item(v, 0));
        if (!a) return std::unexpected(a.error());
        auto b = Leitor<B>::ler(detail::json_item(v, 1));
        if (!b) return std::unexpected(b.error());
        return std::pair<A, B>{std::move(*a), std::move(*b)};
    }
};

template <Registro R>
struct Leitor<R> {
    static std::expected<R, std::string> ler(const base::Json& v) {
        if (auto o = detail::json_objeto(v); !o) return std::unexpected(o.error());
        return R::ler_json(v);
    }
};

// ---- results ----

namespace detail {

// Append the value's compact JSON text to `saida`, exactly as nlohmann's dump writes it (invalid UTF-8 in
// strings becomes U+FFFD).
void anexar_texto(std::string& saida, std::string_view v);
void anexar_inteiro(std::string& saida, std::int64_t v);
void anexar_natural(std::string& saida, std::uint64_t v);
void anexar_numero(std::string& saida, double v);
void anexar_json(std::string& saida, const base::Json& v);

// Makes the JSON type depend on T, so the fallback below needs nlohmann's full header only where it is used.
template <typename T>
struct ComJson {
    using Json = base::Json;
};

}  // namespace detail

template <typename T>
struct Escritor {
    // Records and other values: nlohmann's own conversion (records define to_json in their namespace).
    static void escrever(std::string& saida, const T& v) { detail::anexar_json(saida, typename detail::ComJson<T>::Json(v)); }
};

template <>
struct Escritor<std::string> {
    static void escrever(std::string& saida, const std::string& v) { detail::anexar_texto(saida, v); }
};

template <>
struct Escritor<std::string_view> {
    static void escrever(std::string& saida, std::string_view v) { detail::anexar_texto(saida, v); }
};

template <>
struct Escritor<bool> {
    static void escrever(std::string& saida, bool v) { saida += v ? "true" : "false"; }
};

template <typename T>
concept Inteiro = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <Inteiro T>
struct Escritor<T> {
    static void escrever(std::string& saida, T v) {
        if constexpr (std::is_signed_v<T>)
            detail::anexar_inteiro(saida, static_cast<std::int64_t>(v));
        else
            detail::anexar_natural(saida, static_cast<std::uint64_t>(v));
    }
};

template <std::floating_point T>
struct Escritor<T> {
    // nlohmann keeps every floating value as a double: a float is written as the double it widens to.
    static void escrever(std::string& saida, T v) { detail::anexar_numero(saida, static_cast<double>(v)); }
};

template <>
struct Escritor<base::Json> {
    static void escrever(std::string& saida, const base::Json& v) { detail::anexar_json(saida, v); }
};

template <>
struct Escritor<Cor> {
    static void escrever(std::string& saida, const Cor& c);
};

template <typename T>
struct Escritor<std::optional<T>> {
    static void escrever(std::string& saida, const std::optional<T>& v) {
        if (v)
            Escritor<T>::escrever(saida, *v);
        else
            saida += "null";
    }
};

template <typename T>
struct Escritor<std::vector<T>> {
    static void escrever(std::string& saida, const std::vector<T>& v) {
        saida += '[';
        bool primeiro = true;
        for (const auto& e : v) {
            if (!primeiro) saida += ',';
            primeiro = false;
            Escritor<T>::escrever(saida, e);
        }
        saida += ']';
    }
};

template <typename A, typename B>
struct Escritor<std::pair<A, B>> {
    static void escrever(std::string& saida, const std::pair<A, B>& v) {
        saida += '[';
        Escritor<A>::escrever(saida, v.first);
        saida += ',';
        Escritor<B>::escrever(saida, v.second);
        saida += ']';
    }
};

// The answer's JSON text for a result.
template <typename T>
std::string texto_json(const T& valor) {
    std::string saida;
    Escritor<T>::escrever(saida, valor);
    return saida;
}

}  // namespace qel::despacho
