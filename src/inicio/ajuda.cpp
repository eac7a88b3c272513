/*
 * Splits the command line into options that end the start with a text and a status, and operands
 * to open. resposta_da_linha and operandos_da_linha walk the same arguments and share e_opcao and
 * the "--" rule, so they agree on what an option is. operandos_da_linha drops options without
 * checking that they are known; only resposta_da_linha reports an unknown one. Neither prints nor
 * keeps state.
 */
#include "inicio/ajuda.hpp"

#include "atualizacao/atualizacao.hpp"

namespace qel {

std::string ajuda_texto() {
    return "Uso: qel [--segundo-plano] [endereço | arquivo]...\n"
           "Navegador em português com busca, IA local e escritório.\n"
           "\n"
           "  endereço          um endereço http ou https abre numa aba\n"
           "  arquivo           uma página local (.html, .htm, .xhtml) abre numa aba; um documento\n"
           "                    (.docx), uma planilha (.xlsx) ou uma apresentação (.pptx) abre no escritório\n"
           "\n"
           "Opções:\n"
           "  --segundo-plano   começa escondida, em segundo plano; a próxima chamada a mostra\n"
           "  --help, -h        mostra esta ajuda e sai\n"
           "  --version         mostra a versão e sai\n"
           "\n"
           "Só uma Qel roda por usuário: chamada de novo, ela entrega os argumentos à que já está aberta.\n"
           "Sai com 1 quando nada do que se pediu abriu, e com 2 diante de uma opção desconhecida.\n"
           "Mais em: man qel\n";
}

std::string versao_texto() { return "qel " + std::string(atualizacao::versao_do_app()) + "\n"; }

namespace {

// The size test also guards front(), which is undefined on an empty string; an empty argument
// therefore counts as an operand.
bool e_opcao(std::string_view a) { return a.size() > 1 && a.front() == '-'; }

}  // namespace

std::optional<RespostaDaLinha> resposta_da_linha(const std::vector<std::string>& argumentos) {
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        const std::string_view a = argumentos[i];
        // Must come before the option tests: "--" passes e_opcao and would be answered as unknown.
        if (a == kFimDasOpcoes) break;
        // Operands are passed over, so an option after a file name is still answered.
        if (!e_opcao(a) || a == kOpcaoSegundoPlano) continue;
        if (a == kOpcaoAjuda || a == kOpcaoAjudaCurta) return RespostaDaLinha{ajuda_texto(), 0};
        if (a == kOpcaoVersao) return RespostaDaLinha{versao_texto(), 0};
        return RespostaDaLinha{"qel: opção desconhecida: " + std::string(a) + " (veja qel --help)\n", 2};
    }
    return std::nullopt;
}

std::vector<std::string> operandos_da_linha(const std::vector<std::string>& argumentos) {
    std::vector<std::string> r;
    bool depois_do_fim = false;
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        const std::string& a = argumentos[i];
        // Only the first "--" is dropped; a later one is kept as an operand.
        if (!depois_do_fim && a == kFimDasOpcoes) {
            depois_do_fim = true;
            continue;
        }
        if (!depois_do_fim && e_opcao(a)) continue;
        r.push_back(a);
    }
    return r;
}

}  // namespace qel
