#include "ia/office.hpp"

#include <vector>

#include "base/texto.hpp"
#include "ia/chave.hpp"
#include "ia/cliente.hpp"
#include "ia/receita.hpp"

namespace qel::ia {

namespace {

// A key read at most once per call, when the first attempt that needs it comes.
class ChaveDoServico {
public:
    explicit ChaveDoServico(std::string_view nome) : m_nome(nome) {}

    const std::optional<std::string>& obter() {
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

std::expected<std::string, std::string> ia_office(const base::Enderecos& enderecos, std::string_view pedido,
                                                  std::optional<std::string_view> contexto,
                                                  std::span<const TentativaIa> tentativas) {
    const std::string texto = ia_pedido_texto(pedido, contexto);
    ChaveDoServico gemini{kChaveGemini};
    ChaveDoServico groq{kChaveGroq};
    std::vector<std::string> erros;
    for (const TentativaIa& t : tentativas) {
        const bool e_gemini = t.servico == Servico::gemini;
        const auto& chave = (e_gemini ? gemini : groq).obter();
        if (!chave) continue;
        auto resposta = e_gemini ? ia_gemini(enderecos, t.modelo, *chave, ia_instrucao_office(), texto, t.segundos)
                                 : ia_groq(enderecos, *chave, ia_instrucao_office(), texto, t.segundos);
        if (!resposta) {
            erros.push_back(std::move(resposta.error()));
            continue;
        }
        if (auto receita = ia_receita_ler(*resposta)) return std::move(*receita);
        erros.push_back(std::string(e_gemini ? t.modelo : std::string_view("groq")) + ": resposta fora do formato");
    }
    if (erros.empty()) return std::unexpected(std::string(kSemChaveIa));
    return std::unexpected(base::texto::juntar(erros, kSeparadorErros));
}

}  // namespace qel::ia
