/*
 * Checks a launch's operands against the file system and turns the refusals into text for the
 * terminal and the page. operandos_recusados asks motivo about each operand; its list feeds
 * recusado_na_linha, one line each, or recusados_no_aviso, one sentence for all.
 * operandos_recusados_avisar logs those lines and emits the sentence as an event. Arguments handed
 * over by a second start pass through argumentos_absolutos first, so the openers and these checks
 * work on the same paths.
 */
#include "inicio/operandos.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "inicio/ajuda.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/guarda_endereco.hpp"
#include "lib/quando_ouvido.hpp"
#include "office/arquivos.hpp"
#include "plataforma/plataforma.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace qel {

namespace {

// The shell page listens a moment after it starts; a launch's notice waits that long for it, then gives up (the
// terminal has said it already).
constexpr std::chrono::milliseconds kPassoOuvinte{250};
constexpr std::chrono::seconds kEsperaMaximaOuvinte{60};

bool tem_esquema(std::string_view a) {
    const auto p = a.find("://");
    if (p == std::string_view::npos || p == 0) return false;
    for (const char c : a.substr(0, p))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
    return true;
}

std::optional<std::string> motivo(std::string_view a, const std::filesystem::path& pasta) {
    if (base::texto::comeca_sem_caixa_ascii(a, "http://") || base::texto::comeca_sem_caixa_ascii(a, "https://")) {
        const auto u = url_analisar(a);
        if (u && !u->host.empty()) return std::nullopt;
        return "não é um endereço válido";
    }
    if (tem_esquema(a)) return "a Qel só abre endereços http e https";
    std::filesystem::path caminho{std::string(a)};
    if (caminho.is_relative() && !pasta.empty()) caminho = pasta / caminho;
    std::error_code ec;
    const auto estado = std::filesystem::status(caminho, ec);
    if (!std::filesystem::exists(estado)) return "o arquivo não existe";
    if (std::filesystem::is_directory(estado)) return "é uma pasta, não um arquivo";
    if (!std::filesystem::is_regular_file(estado)) return "não é um arquivo comum";
    if (!eh_pagina_local(caminho) && !office::office_tipo_do_arquivo(caminho))
        return "a Qel abre páginas (.html, .htm, .xhtml) e arquivos do escritório (.docx, .xlsx, .pptx), não este tipo de arquivo";
    // Opening is the real permission test, since status needs no read right on the file itself.
    // O_NONBLOCK keeps the call from hanging if a FIFO has taken the path since the check above.
    const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "não tenho permissão para ler o arquivo";
    ::close(fd);
    return std::nullopt;
}

}  // namespace

std::vector<OperandoRecusado> operandos_recusados(const std::vector<std::string>& operandos, const std::filesystem::path& pasta) {
    std::vector<OperandoRecusado> r;
    for (const auto& o : operandos) {
        if (o.empty()) continue;
        if (auto m = motivo(o, pasta)) r.push_back({o, std::move(*m)});
    }
    return r;
}

std::string recusado_na_linha(const OperandoRecusado& r) { return "qel: " + r.operando + ": " + r.motivo; }

std::string recusados_no_aviso(const std::vector<OperandoRecusado>& recusados) {
    if (recusados.empty()) return {};
    std::string r = "Não consegui abrir ";
    for (std::size_t i = 0; i < recusados.size(); ++i) {
        // Three refusals read "a (...); b (...) nem c (...)"; a single one gets no separator.
        if (i) r += i + 1 == recusados.size() ? " nem " : "; ";
        // The notice is one line over the page: a file by its name (the terminal has its whole path), an address whole.
        const std::string& o = recusados[i].operando;
        // A path such as "docs/" has an empty filename, so the next line falls back to the whole
        // operand.
        const std::string nome = tem_esquema(o) ? o : std::filesystem::path(o).filename().string();
        r += (nome.empty() ? o : nome) + " (" + recusados[i].motivo + ")";
    }
    return r + ".";
}

std::vector<std::string> argumentos_absolutos(std::vector<std::string> argumentos, const std::filesystem::path& pasta) {
    if (pasta.empty()) return argumentos;
    bool depois_do_fim = false;
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        auto& a = argumentos[i];
        if (!depois_do_fim && a == kFimDasOpcoes) {
            depois_do_fim = true;
            continue;
        }
        // With `pasta` "/casa", "a.html" becomes "/casa/a.html", while "-b.html" stays as it is
        // before kFimDasOpcoes and becomes "/casa/-b.html" after it.
        if (a.empty() || (!depois_do_fim && a.front() == '-') || tem_esquema(a)) continue;
        if (std::filesystem::path(a).is_relative()) a = (pasta / a).string();
    }
    return argumentos;
}

void operandos_recusados_avisar(Aplicacao& app, const std::vector<OperandoRecusado>& recusados) {
    if (recusados.empty()) return;
    for (const auto& r : recusados) base::log("lib", "{}", recusado_na_linha(r));
    // The text is built now and owned by the callback, because `recusados` may be gone when it
    // runs; `app` is held by reference and must outlive the wait. The flag is ignored, so the
    // event goes out even if no page listened.
    quando_ouvido(app, kEventoLinhaRecusada, std::chrono::milliseconds(0), kPassoOuvinte, kEsperaMaximaOuvinte,
                  [&app, texto = recusados_no_aviso(recusados)](bool) {
                      app.plataforma.eventos().emitir(kEventoLinhaRecusada, base::json_texto(base::Json{{"texto", texto}}));
                  });
}

}  // namespace qel
