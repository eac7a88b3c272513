#include "lib/despacho/nomes.hpp"

#include <algorithm>
#include <array>

namespace qel::despacho {

namespace {

// Sorted by length, then by bytes (checked by a test), so a lookup compares lengths before any byte.
constexpr std::array<NomeComando, kNumComandos> kComandos = {{
    {"aba_cor", Modo::assincrono},
    {"aba_url", Modo::sincrono},
    {"aba_acao", Modo::sincrono},
    {"aba_foto", Modo::assincrono},
    {"aba_alvos", Modo::sincrono},
    {"aba_criar", Modo::assincrono},
    {"aba_texto", Modo::sincrono},
    {"ia_office", Modo::assincrono},
    {"modo_lite", Modo::sincrono},
    {"aba_buscar", Modo::sincrono},
    {"aba_dormir", Modo::sincrono},
    {"aba_lingua", Modo::sincrono},
    {"aba_voltar", Modo::sincrono},
    {"aba_avancar", Modo::sincrono},
    {"sair_de_vez", Modo::sincrono},
    {"teste_marca", Modo::sincrono},
    {"tres_d_modo", Modo::sincrono},
    {"aba_deslizar", Modo::assincrono},
    {"aba_devtools", Modo::sincrono},
    {"aba_disparar", Modo::sincrono},
    {"aba_traduzir", Modo::sincrono},
    {"atalho_icone", Modo::assincrono},
    // Reads the pinned shortcuts from disk: off the main thread.
    {"barra_fixada", Modo::assincrono},
    {"dados_limpar", Modo::assincrono},
    {"fonte_musica", Modo::assincrono},
    {"gesto_teclar", Modo::sincrono},
    {"login_google", Modo::assincrono},
    {"motor_baixar", Modo::sincrono},
    {"motor_estado", Modo::sincrono},
    {"tema_definir", Modo::sincrono},
    {"voz_desligar", Modo::sincrono},
    {"voz_entender", Modo::assincrono},
    {"voz_preparar", Modo::assincrono},
    {"aba_preencher", Modo::sincrono},
    {"fonte_imagens", Modo::assincrono},
    {"fonte_lugares", Modo::assincrono},
    {"indice_buscar", Modo::assincrono},
    {"janelas_mover", Modo::assincrono},
    {"marcar_pronta", Modo::sincrono},
    {"motor_aquecer", Modo::sincrono},
    {"motor_remover", Modo::sincrono},
    {"qel_escondida", Modo::sincrono},
    {"qel_na_frente", Modo::sincrono},
    {"tres_d_cabeca", Modo::sincrono},
    {"trilha_montar", Modo::assincrono},
    {"voz_registrar", Modo::sincrono},
    {"aba_recarregar", Modo::sincrono},
    {"busca_entender", Modo::assincrono},
    {"download_abrir", Modo::sincrono},
    // Off the main thread: it may wait for the headlines' lock while the radar writes noticias.json.
    {"fonte_noticias", Modo::assincrono},
    {"indice_aquecer", Modo::assincrono},
    {"tres_d_ajustes", Modo::sincrono},
    {"tres_d_definir", Modo::sincrono},
    {"trilha_ao_vivo", Modo::assincrono},
    {"voz_abrir_site", Modo::assincrono},
    {"atalhos_definir", Modo::sincrono},
    {"bloqueio_ligado", Modo::sincrono},
    {"busca_sugestoes", Modo::assincrono},
    {"detectar_lingua", Modo::sincrono},
    {"gesto_cursor_ir", Modo::sincrono},
    {"historico_busca", Modo::sincrono},
    {"traducao_modelo", Modo::assincrono},
    {"tres_d_preparar", Modo::assincrono},
    {"trilha_contexto", Modo::assincrono},
    {"voz_transcrever", Modo::assincrono},
    {"bloqueio_definir", Modo::sincrono},
    {"download_de_novo", Modo::assincrono},
    {"download_mostrar", Modo::sincrono},
    {"download_remover", Modo::sincrono},
    {"downloads_limpar", Modo::sincrono},
    {"downloads_listar", Modo::sincrono},
    {"fonte_dicionario", Modo::assincrono},
    {"gesto_rolar_tela", Modo::sincrono},
    {"historico_listar", Modo::sincrono},
    {"indexador_buscar", Modo::sincrono},
    {"memoria_reservar", Modo::assincrono},
    {"perfil_guardados", Modo::sincrono},
    {"aba_buscar_fechar", Modo::sincrono},
    {"busca_classificar", Modo::sincrono},
    {"busca_eh_pergunta", Modo::assincrono},
    {"fonte_fotos_lugar", Modo::assincrono},
    {"fonte_instantanea", Modo::assincrono},
    {"fonte_sites_da_ia", Modo::assincrono},
    {"gesto_clicar_tela", Modo::sincrono},
    {"historico_remover", Modo::sincrono},
    {"indexador_teto_mb", Modo::sincrono},
    {"webviews_empilhar", Modo::sincrono},
    {"download_controlar", Modo::sincrono},
    {"download_responder", Modo::sincrono},
    // The addresses a launch handed over (the desktop opening a link or a page with Qel).
    {"enderecos_da_linha", Modo::sincrono},
    {"fonte_conhecimento", Modo::assincrono},
    {"fonte_musica_da_ia", Modo::assincrono},
    {"indexador_contagem", Modo::sincrono},
    {"indexador_guardado", Modo::sincrono},
    {"office_recuperacao", Modo::assincrono},
    {"registrar_travadas", Modo::sincrono},
    {"sob_demanda_soltar", Modo::sincrono},
    {"ajustes_paginas_ler", Modo::assincrono},
    {"historico_visitados", Modo::sincrono},
    {"office_recuperacoes", Modo::assincrono},
    {"profundidade_imagem", Modo::assincrono},
    {"aba_traducao_aplicar", Modo::sincrono},
    {"atualizacao_instalar", Modo::assincrono},
    {"fonte_sites_chutados", Modo::assincrono},
    {"segundo_plano_ligado", Modo::sincrono},
    {"aba_traducao_original", Modo::sincrono},
    {"atualizacao_verificar", Modo::assincrono},
    {"fonte_sites_definicao", Modo::assincrono},
    {"indexador_limpar_tudo", Modo::sincrono},
    {"segundo_plano_definir", Modo::sincrono},
    {"ajustes_paginas_guardar", Modo::assincrono},
    {"indexador_tamanho_disco", Modo::sincrono},
    {"indexador_crawlear_agora", Modo::assincrono},
    {"indexador_falha_gravacao", Modo::sincrono},
    {"indexador_sites_por_nome", Modo::sincrono},
    {"indexador_definir_teto_mb", Modo::sincrono},
    {"indexador_resposta_rapida", Modo::assincrono},
    // Walks the index folder to size it: off the main thread.
    {"indexador_rotas_restantes", Modo::assincrono},
    {"indexador_crawlear_por_termo", Modo::assincrono},
}};

}  // namespace

std::optional<std::size_t> comando_indice(std::string_view nome) noexcept {
    const auto menor = [](const NomeComando& a, std::string_view b) {
        if (a.nome.size() != b.size()) return a.nome.size() < b.size();
        return a.nome < b;
    };
    const auto it = std::lower_bound(kComandos.begin(), kComandos.end(), nome, menor);
    if (it == kComandos.end() || it->nome.size() != nome.size() || it->nome != nome) return std::nullopt;
    return static_cast<std::size_t>(it - kComandos.begin());
}

const NomeComando& comando(std::size_t indice) noexcept { return kComandos[indice]; }

}  // namespace qel::despacho
