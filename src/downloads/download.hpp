#pragma once
// The download record, as the pages receive it and downloads.json keeps it.
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::downloads {

// The states a record can be in (`estado`).
inline constexpr std::string_view kBaixando = "baixando";
inline constexpr std::string_view kPausado = "pausado";
inline constexpr std::string_view kConcluido = "concluido";
inline constexpr std::string_view kCancelado = "cancelado";
inline constexpr std::string_view kInterrompido = "interrompido";
inline constexpr std::string_view kFalhou = "falhou";

struct Download {
    std::uint64_t id = 0;
    std::string url;
    std::string nome;
    std::string caminho;
    std::string site;
    std::int64_t total = -1;
    std::int64_t recebidos = 0;
    std::string estado;
    std::string motivo;
    std::int64_t inicio = 0;  // Unix milliseconds
    std::int64_t fim = 0;     // Unix milliseconds; 0 while not ended
    std::string mime;
    double velocidade = 0;  // bytes per second over about the last second
    bool pode_retomar = false;
    // A file system entry exists at `caminho`: computed when the record is handed to the pages, never stored.
    bool existe = false;

    friend bool operator==(const Download&, const Download&) = default;
};

// Running or paused: such a record is never removed by the user and is marked interrupted at the next start.
[[nodiscard]] inline bool ativo(const Download& d) { return d.estado == kBaixando || d.estado == kPausado; }

}  // namespace qel::downloads
