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
           "  --help            mostra esta ajuda e sai\n"
           "  --version         mostra a versão e sai\n"
           "\n"
           "Só uma Qel roda por usuário: chamada de novo, ela entrega os argumentos à que já está aberta.\n"
           "Mais em: man qel\n";
}

std::string versao_texto() { return "qel " + std::string(atualizacao::versao_do_app()) + "\n"; }

std::optional<std::string> resposta_da_linha(const std::vector<std::string>& argumentos) {
    for (std::size_t i = 1; i < argumentos.size(); ++i) {
        if (argumentos[i] == kOpcaoAjuda) return ajuda_texto();
        if (argumentos[i] == kOpcaoVersao) return versao_texto();
    }
    return std::nullopt;
}

}  // namespace qel
