#pragma once
// The downloaded index's HTTP reads: whole JSON files and single pack members by byte range. One client setting
// for every request of the index (user agent "Qel", 8 s per whole request, redirects followed); a request can be
// given up through a cancel flag shared with the search that started it. Blocking: run on the blocking pool.

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "indice/formato.hpp"

namespace base {
class ConexoesHttp;
}

namespace qel::indice {

inline constexpr std::string_view kAgenteIndice = "Qel";
inline constexpr std::chrono::milliseconds kTempoPedidoIndice{8000};
inline constexpr long kMaxRedirecionamentosIndice = 10;
// The manifest, the word-list parts and the page lists are downloaded whole; a published one is a few megabytes.
inline constexpr std::size_t kMaxBytesJsonIndice = 64u << 20;

using Cancelamento = std::shared_ptr<std::atomic<bool>>;

struct ClienteIndice {
    std::string agente_usuario{kAgenteIndice};
    std::chrono::milliseconds tempo_total = kTempoPedidoIndice;
    // Shared by every request of one index, so the waves of a search reuse the connections of the last one.
    std::shared_ptr<base::ConexoesHttp> conexoes;
};

// GET of the address: the parsed body of a 2xx answer, or nothing (failure, time-out, other status, not JSON).
[[nodiscard]] std::optional<nlohmann::ordered_json> indice_json_baixar(const ClienteIndice& cliente, const std::string& url,
                                                                       const Cancelamento& cancelado = {});

// Why a pack member could not be had.
enum class FalhaPack {
    entrada,   // the entry is unusable: nothing was asked
    resposta,  // no usable answer: no connection, a time-out, a transfer cut short, another status or byte range
    conteudo,  // the answer came whole, but its bytes are not a gzip member
    desistiu,  // given up through the cancel flag
};

// The decompressed member `entrada` addresses in pack `pack` under the folder `base`: a Range request for exactly
// its bytes, answered 206 from the asked offset with no more bytes than asked, holding one gzip member.
[[nodiscard]] std::expected<std::string, FalhaPack> indice_pack_pedir(const ClienteIndice& cliente, const std::string& base,
                                                                      std::string_view pack,
                                                                      const nlohmann::ordered_json& entrada,
                                                                      const Cancelamento& cancelado = {});
// The same, nothing for every failure.
[[nodiscard]] std::optional<std::string> indice_pack_ler(const ClienteIndice& cliente, const std::string& base,
                                                         std::string_view pack, const nlohmann::ordered_json& entrada,
                                                         const Cancelamento& cancelado = {});

// The first byte a Content-Range value "bytes <first>-<last>/<total or *>" names; nothing when it is malformed.
[[nodiscard]] std::optional<std::uint64_t> indice_inicio_content_range(std::string_view valor);

}  // namespace qel::indice
