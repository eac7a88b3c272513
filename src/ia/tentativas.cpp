/*
 * Walks the attempts in order until the caller's reader accepts a reply, gathering one text for
 * each request that failed or reply that was refused. The key holders live for a single call, so
 * the next call reads the keys again.
 */
#include "ia/tentativas.hpp"

#include <vector>

#include "base/texto.hpp"
#include "ia/chave.hpp"
#include "ia/cliente.hpp"

namespace qel::ia {

namespace {

// A key read at most once per call, when the first attempt that needs it comes.
class ChaveDoServico {
public:
    explicit ChaveDoServico(std::string_view nome) : m_nome(nome) {}

    const std::optional<std::string>& obter() {
        // A flag of its own, because an empty m_valor may also mean the key was looked for and not
        // found; that result is kept too.
        if (!m_lida) {
            m_valor = ia_chave_ler(m_nome);
            m_lida = true;
        }
        return m_valor;
    }

private:
    std::string_view m_nome;
    bool m_lida = false;
    std::optional<std::string> m_valor;
};

}  // namespace

std::expected<std::string, std::string> ia_tentar(const base::Enderecos& enderecos, std::span<const TentativaIa> tentativas,
                                                  std::string_view instrucao, std::string_view texto, const LerRespostaIa& ler,
                                                  const PedirGemini& gemini) {
    ChaveDoServico chave_gemini{kChaveGemini};
    ChaveDoServico chave_groq{kChaveGroq};
    std::vector<std::string> erros;
    for (const TentativaIa& t : tentativas) {
        const bool e_gemini = t.servico == Servico::gemini;
        const auto& chave = (e_gemini ? chave_gemini : chave_groq).obter();
        if (!chave) continue;
        // An empty `gemini` function tests false, which selects the plain request.
        auto resposta = !e_gemini ? ia_groq(enderecos, *chave, instrucao, texto, t.segundos)
                        : gemini  ? gemini(t, *chave)
                                  : ia_gemini(enderecos, t.modelo, *chave, instrucao, texto, t.segundos);
        if (!resposta) {
            erros.push_back(std::move(resposta.error()));
            continue;
        }
        if (auto aceito = ler(*resposta)) return std::move(*aceito);
        erros.push_back(std::string(e_gemini ? t.modelo : std::string_view("groq")) + ": resposta fora do formato");
    }
    // Skipped attempts leave no text, so this is reached when none was made, also for an empty
    // list.
    if (erros.empty()) return std::unexpected(std::string(kSemChaveIa));
    return std::unexpected(base::texto::juntar(erros, kSeparadorErros));
}

}  // namespace qel::ia
