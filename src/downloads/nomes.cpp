#include "downloads/nomes.hpp"

#include <unicode/utf8.h>

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace qel::downloads {

namespace {

constexpr std::string_view kParou = "O download parou";

// Texts of the reasons 1 to 29, by value; 26 and 28 are states of their own and never reach here. The three that
// name Windows are kinds no Linux engine reports; they keep the texts stored records may already carry.
constexpr std::array<std::string_view, 30> kMotivos = {
    kParou,
    "Falha ao gravar o arquivo",
    "Sem permissão pra gravar na pasta Downloads",
    "Disco cheio",
    "Nome de arquivo grande demais",
    "Arquivo grande demais pro disco",
    "O Windows bloqueou: o arquivo parece perigoso",
    "Falha passageira ao gravar — tente de novo",
    "Bloqueado pela política de segurança do Windows",
    "A verificação de segurança do Windows falhou",
    "O arquivo chegou incompleto",
    "O arquivo chegou diferente do esperado",
    "Falha na rede",
    "A rede demorou demais",
    "A internet caiu",
    "O site parou de responder",
    "Pedido inválido pro site",
    "O site respondeu com erro",
    "O site não permite continuar de onde parou",
    "O site mandou um conteúdo inválido",
    "O site exige login",
    "Certificado do site com problema",
    "O site negou o acesso",
    "Resposta inesperada do site",
    "O tamanho do arquivo não bateu",
    "O site redirecionou pra outro endereço",
    "cancelado",
    "O computador foi desligado no meio",
    "pausado",
    "O processo do download travou",
};

std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '.')) s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Cuts `s` to at most `max` bytes without splitting a UTF-8 sequence.
std::string_view cortar_utf8(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

std::pair<std::string_view, std::string_view> separar_extensao(std::string_view nome) {
    const auto ponto = nome.rfind('.');
    if (ponto == std::string_view::npos || ponto == 0) return {nome, {}};
    return {nome.substr(0, ponto), nome.substr(ponto)};
}

}  // namespace

std::string nome_seguro(std::string_view sugerido) {
    std::string limpo;
    limpo.reserve(sugerido.size());
    const auto n = static_cast<std::int32_t>(sugerido.size());
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t inicio = i;
        UChar32 c;
        U8_NEXT(sugerido.data(), i, n, c);
        if (c < 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == '/' || c == '\\') {
            limpo.push_back('_');
            continue;
        }
        // No "..": a run of dots is one dot, so no piece of the name reads as the parent folder.
        if (c == '.' && !limpo.empty() && limpo.back() == '.') continue;
        limpo.append(sugerido.data() + inicio, static_cast<std::size_t>(i - inicio));
    }
    std::string_view nome = aparar(limpo);
    if (nome.empty()) return std::string(kNomePadrao);
    if (nome.size() <= kNomeMaximo) return std::string(nome);
    auto [base, ext] = separar_extensao(nome);
    if (ext.size() > kNomeMaximo / 2) return std::string(cortar_utf8(nome, kNomeMaximo));
    return std::string(cortar_utf8(base, kNomeMaximo - ext.size())) + std::string(ext);
}

std::string nome_com_numero(std::string_view nome, int n) {
    auto [base, ext] = separar_extensao(nome);
    return std::string(base) + " (" + std::to_string(n) + ")" + std::string(ext);
}

std::expected<std::filesystem::path, std::string> destino_reservar(const std::filesystem::path& pasta, std::string_view nome) {
    // The user's download folder, when missing, is made with the user's umask too (as any program makes it).
    std::error_code ec;
    std::filesystem::create_directories(pasta, ec);
    const std::string seguro = nome_seguro(nome);
    for (int n = 0; n <= kTentativasNome; ++n) {
        std::string escolhido = n == 0 ? seguro : nome_com_numero(seguro, n);
        if (escolhido.size() > kNomeMaximo) {
            auto [base, ext] = separar_extensao(seguro);
            const std::string sufixo = " (" + std::to_string(n) + ")" + std::string(ext);
            escolhido = std::string(cortar_utf8(base, kNomeMaximo - std::min(kNomeMaximo, sufixo.size()))) + sufixo;
        }
        const auto caminho = pasta / escolhido;
        // A file made for the user, not for the profile: its mode is what the user's umask leaves of 0666, as
        // the engine's own writes into it leave it.
        const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return caminho;
        }
        if (errno != EEXIST)
            return std::unexpected(std::string("não consegui criar ") + caminho.string() + ": " + std::strerror(errno));
    }
    return std::unexpected("nenhum nome livre para " + seguro + " em " + pasta.string());
}

std::string nome_do_caminho(std::string_view caminho) {
    const auto barra = caminho.rfind('/');
    const std::string_view ultimo = barra == std::string_view::npos ? caminho : caminho.substr(barra + 1);
    if (ultimo.empty()) return std::string(kNomePadrao);
    return std::string(ultimo);
}

std::string site_de(std::string_view pagina, std::string_view url) {
    std::string_view endereco = pagina.empty() ? url : pagina;
    // The third piece of the address split at every "/".
    const auto a = endereco.find('/');
    if (a == std::string_view::npos) return {};
    const auto b = endereco.find('/', a + 1);
    if (b == std::string_view::npos) return {};
    std::string_view terceiro = endereco.substr(b + 1);
    if (const auto c = terceiro.find('/'); c != std::string_view::npos) terceiro = terceiro.substr(0, c);
    while (terceiro.starts_with("www.")) terceiro.remove_prefix(4);
    return std::string(terceiro);
}

std::string_view motivo_texto(plataforma::MotivoParada motivo) {
    const auto v = static_cast<std::uint32_t>(motivo);
    if (v < 1 || v >= kMotivos.size()) return kParou;
    return kMotivos[v];
}

}  // namespace qel::downloads
