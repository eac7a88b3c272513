// The shell page's side of the recovery copies (office/recuperacao.hpp): the list it offers at start, and the
// person's answer to each, recovered (an office tab opens on it) or let go.
#include "office/recuperacao_comandos.hpp"

#include "base/json.hpp"
#include "base/http.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "office/arquivos.hpp"
#include "office/recuperacao.hpp"
#include "plataforma/plataforma.hpp"

#include <expected>

namespace qel::office {

void registrar_comandos_recuperacao(despacho::Tabela& tabela) {
    using namespace despacho;
    tabela.registrar(
        "office_recuperacoes",
        [](Aplicacao& app) {
            base::Json lista = base::Json::array();
            auto* rec = recuperacoes(app);
            if (!rec) return lista;
            for (const auto& c : rec->listar()) {
                // A shell page loaded again (its process ended) is not offered what a tab still open holds.
                if (const auto aba = rec->aba_de(c.id); aba && app.plataforma.webviews().existe(*aba)) continue;
                lista.push_back({{"id", c.id},
                                 {"nome", base::utf8_com_substitutos(c.nome)},
                                 {"tipo", c.tipo},
                                 {"caminho", c.caminho ? base::Json(base::utf8_com_substitutos(c.caminho->string())) : base::Json(nullptr)},
                                 {"quando", c.quando}});
            }
            return lista;
        },
        p_app);
    tabela.registrar(
        "office_recuperacao",
        [](Aplicacao& app, std::string id, bool recuperar) -> std::expected<void, std::string> {
            auto* rec = recuperacoes(app);
            if (!rec) return std::unexpected(std::string("sem a pasta de dados"));
            const auto c = rec->achar(id);
            if (!c) return std::unexpected(std::string("cópia de recuperação não encontrada"));
            if (!recuperar) {
                rec->apagar(id);
                return {};
            }
            // The tab it opens saves into the original, once the person saves: the file is let to the bridge as
            // one named on the command line is. A file that is gone opens the copy as a document of no file.
            base::Json payload = {{"tipo", c->tipo}, {"recuperacao", c->id}, {"nome", base::utf8_com_substitutos(c->nome)}};
            std::error_code ec;
            if (c->caminho && std::filesystem::is_regular_file(*c->caminho, ec)) {
                arquivos_liberados(app).liberar(*c->caminho);
                payload["caminho"] = base::utf8_com_substitutos(c->caminho->string());
            }
            rec->liberar(id);
            app.plataforma.eventos().emitir(kEventoAbrirArquivo, base::json_texto(payload));
            return {};
        },
        p_app, arg<std::string>("id"), arg<bool>("recuperar"));
}

}  // namespace qel::office
