#include "inicio/configurar.hpp"

#include "base/json.hpp"

#include "base/log.hpp"
#include "base/runtime.hpp"
#include "classificador/classificador.hpp"
#include "historico/comandos.hpp"
#include "lib/aplicacao.hpp"
#include "lib/barra_windows.hpp"
#include "nucleo/janela_evento.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/processo.hpp"
#include "lib/segundo_plano.hpp"
#include "lib/vigia_primeiro_plano.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>
#include <cstdlib>
#include <unicode/utf8.h>

namespace qel {

namespace {

bool termina_com_arquivo_office(std::string a) {
    std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    const auto i = a.find_first_not_of('"');
    const auto f = a.find_last_not_of('"');
    a = i == std::string::npos ? std::string() : a.substr(i, f - i + 1);
    for (const char* ext : {".docx", ".xlsx", ".pptx"})
        if (a.ends_with(ext)) return true;
    return false;
}

bool utf8_valido(std::string_view s) {
    std::int32_t i = 0;
    const auto n = static_cast<std::int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

bool iniciado_em_segundo_plano(const std::vector<std::string>& argumentos) {
    return std::find(argumentos.begin() + (argumentos.empty() ? 0 : 1), argumentos.end(), "--segundo-plano") != argumentos.end();
}

bool argumentos_tem_office(const std::vector<std::string>& argumentos) {
    return argumentos.size() > 1 && std::any_of(argumentos.begin() + 1, argumentos.end(), termina_com_arquivo_office);
}

std::expected<void, std::string> estados_registrar(Aplicacao& app, const std::filesystem::path& pasta_dados) {
    // The local index (Indexador, "estado") is opened and registered first, then the radar (Radar, "radar",
    // with its task), the classifier (Classificador, "classificador", given the resource folder), the voice
    // (Voz, "voz"), the classifier's release task and, unless QEL_SEM_CLASSIFICADOR is present, its file task;
    // the depth model (Profundidade, "prof", with its release task) and the language-model engine (Motor,
    // "motor", with its release and download tasks). Each joins here, in this order, as its module is built; an
    // index that cannot be opened stops set-up with "não consegui abrir o índice local: " and the cause.
    // The classifier: its ONNX folder lies beside the executable (in the data folder when that cannot be told).
    const auto exe = app.plataforma.sistema().executavel();
    const std::filesystem::path base = exe ? std::filesystem::path(*exe).parent_path() : pasta_dados;
    auto classificador = classificador::classificador_novo(pasta_dados, base, app.plataforma.sistema(), app.relogio);
    app.estados.registrar(classificador);
    classificador::classificador_tarefa_soltar(classificador);
    if (std::getenv("QEL_SEM_CLASSIFICADOR") == nullptr) classificador::classificador_tarefa_arquivos(classificador, app.runtime);
    app.estados.registrar(std::make_shared<PastaDados>(PastaDados{pasta_dados}));
    return {};
}

std::expected<void, std::string> configurar_app(Aplicacao& app) {
    auto& plat = app.plataforma;
    plat.sistema().prioridade_acima_do_normal();
    processo().marcar_inicio(app.relogio.agora());
    auto pasta = pasta_dados_resolver();
    if (!pasta) return std::unexpected(pasta.error());
    if (!janela_principal_criar(app)) return std::unexpected(std::string("não consegui criar a janela principal"));

    // The managed states and their background tasks, in set-up's order (the data folder's state is the last
    // of them to be registered, below).
    if (auto r = estados_registrar(app, *pasta); !r) return r;

    if (argumentos_tem_office(app.argumentos)) {
        // The office opener takes the whole list, unchanged, 3 s from now, once the office module exists.
        base::log("lib", "arquivos de escritório na linha de comando: aguardam o módulo de escritório");
    }
    if (const char* url = std::getenv("QEL_TESTE_URL"); url && utf8_valido(url)) {
        app.relogio.depois(std::chrono::seconds(4), [&app, texto = std::string(url)] {
            app.plataforma.eventos().emitir("teste-abrir", base::json_texto(base::Json(texto)));
        });
    }
    // The stored block list, history and downloads are loaded here, in this order (the block list and the
    // downloads once their modules exist).
    historico::historico_carregar(app, *pasta);

    // Disk work on the main thread, kept short: a marker's metadata and one small file.
    if (auto r = segundo_plano_aplicar(plat.sistema(), *pasta); !r) base::log("lib", "início automático: {}", r.error());
    barra_windows_ler(plat.sistema(), *pasta);
    vigia_primeiro_plano_iniciar(app, *pasta);

    if (iniciado_em_segundo_plano(app.argumentos))
        tarefa_esconder_inicio(app);
    else if (plat.janelas().existe(kJanelaPrincipal))
        plat.janelas().mostrar(kJanelaPrincipal);
    return {};
}

}  // namespace qel
