/*
 * Plays a download engine in memory for tests. The application's calls leave a line in m_registro
 * and change the set of live operations, m_vivas; a test starts downloads with comecar, which asks
 * the application for a destination, and sends reports with progresso and mudar. One lock,
 * m_trava, guards the state. It is not recursive, so anotar, which takes it, is called outside it,
 * and so are the application's handlers.
 */
#include "plataforma/falsa/downloads_falsos.hpp"

#include <fmt/core.h>

namespace plataforma::falsa {

namespace {

const char* nome_acao(AcaoDownload a) {
    switch (a) {
        case AcaoDownload::pausar:
            return "pausar";
        case AcaoDownload::retomar:
            return "retomar";
        case AcaoDownload::cancelar:
            return "cancelar";
    }
    return "?";
}

}  // namespace

void DownloadsFalsos::anotar(std::string linha) {
    std::lock_guard t(m_trava);
    m_registro.push_back(std::move(linha));
}

void DownloadsFalsos::instalar(std::string_view webview) {
    {
        std::lock_guard t(m_trava);
        m_instaladas.emplace(webview);
    }
    anotar(fmt::format("instalar {}", webview));
}

bool DownloadsFalsos::pausa_suportada() const {
    std::lock_guard t(m_trava);
    return m_ajustes.pausa_suportada;
}

bool DownloadsFalsos::controlar(std::uint64_t operacao, AcaoDownload acao) {
    anotar(fmt::format("controlar {} {}", operacao, nome_acao(acao)));
    std::lock_guard t(m_trava);
    // The line is recorded even for an operation that is not live. Cancelling answers true but
    // leaves the operation in m_vivas: soltar, interromper or a refusal takes it out.
    if (!m_vivas.count(operacao)) return false;
    return acao == AcaoDownload::cancelar || m_ajustes.pausa_suportada;
}

void DownloadsFalsos::soltar(std::uint64_t operacao) {
    anotar(fmt::format("soltar {}", operacao));
    std::lock_guard t(m_trava);
    m_vivas.erase(operacao);
}

std::filesystem::path DownloadsFalsos::pasta() const {
    std::lock_guard t(m_trava);
    return m_ajustes.pasta;
}

std::string DownloadsFalsos::tipo_conteudo(const std::filesystem::path& arquivo) {
    std::lock_guard t(m_trava);
    auto it = m_ajustes.tipos.find(arquivo.string());
    return it == m_ajustes.tipos.end() ? std::string() : it->second;
}

std::expected<void, std::string> DownloadsFalsos::abrir(const std::filesystem::path& arquivo) {
    anotar("abrir " + arquivo.string());
    std::lock_guard t(m_trava);
    if (m_ajustes.erro_abrir) return std::unexpected(*m_ajustes.erro_abrir);
    return {};
}

std::expected<void, std::string> DownloadsFalsos::mostrar(const std::filesystem::path& arquivo) {
    anotar("mostrar " + arquivo.string());
    std::lock_guard t(m_trava);
    if (m_ajustes.erro_mostrar) return std::unexpected(*m_ajustes.erro_mostrar);
    return {};
}

std::optional<std::string> DownloadsFalsos::comecar(DownloadNovo d) {
    {
        std::lock_guard t(m_trava);
        if (d.operacao == 0) d.operacao = m_proxima++;
        // A number the test chose moves the counter on: after an operation 7, the next one started
        // with 0 becomes 8.
        m_proxima = std::max(m_proxima, d.operacao + 1);
        m_vivas.insert(d.operacao);
        if (!m_instaladas.count(d.webview)) {
            m_vivas.erase(d.operacao);
            return std::nullopt;
        }
    }
    // Asked without the lock, since the handler may call back into this object, for example
    // soltar.
    auto destino = pedir_destino(d);
    if (destino.esperar) {
        anotar("espera " + std::to_string(d.operacao));
        return std::nullopt;
    }
    if (!destino.caminho) {
        std::lock_guard t(m_trava);
        m_vivas.erase(d.operacao);
    }
    return destino.caminho;
}

void DownloadsFalsos::decidir(std::uint64_t operacao, std::optional<std::string> caminho) {
    anotar("decidir " + std::to_string(operacao) + " " + caminho.value_or("recusar"));
    // With a path the operation stays live. comecar has returned none by then, so the path shows
    // only in the recorded line.
    if (caminho) return;
    std::lock_guard t(m_trava);
    m_vivas.erase(operacao);
}

void DownloadsFalsos::interromper(std::uint64_t operacao) {
    anotar("interromper " + std::to_string(operacao));
    std::lock_guard t(m_trava);
    m_vivas.erase(operacao);
}

std::uint64_t DownloadsFalsos::ultima_operacao() const {
    std::lock_guard t(m_trava);
    // The highest number used so far; 0 before the first download.
    return m_proxima - 1;
}

void DownloadsFalsos::progresso(std::uint64_t operacao, std::int64_t recebidos, std::int64_t total) {
    entregar_progresso(operacao, recebidos, total);
}

void DownloadsFalsos::mudar(MudancaDownload m) { entregar_mudanca(m); }

void DownloadsFalsos::ajustar(const std::function<void(AjustesDownloads&)>& fn) {
    std::lock_guard t(m_trava);
    // Runs with m_trava held: fn must not call this object's locking methods, or it deadlocks.
    fn(m_ajustes);
}

std::vector<std::string> DownloadsFalsos::registro() const {
    std::lock_guard t(m_trava);
    return m_registro;
}

std::set<std::uint64_t> DownloadsFalsos::vivas() const {
    std::lock_guard t(m_trava);
    return m_vivas;
}

}  // namespace plataforma::falsa
