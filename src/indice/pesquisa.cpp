/*
 * Turns a term into page numbers, and a page number into the bytes of its block. A page goes first
 * through indice_pagina_localizar, whose pack and entry then feed indice_bloco_ler; term slices
 * and page blocks both pass through indice_pack_lembrando. Searches share the state in Indice:
 * `packs_trava` guards the failed packs, `blocos_trava` the block lists, their failures and the
 * downloads under way. Neither lock is held during a download. Failure times are compared with the
 * clock passed in, so calls on one index need the same clock.
 */
#include "indice/pesquisa.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/relogio.hpp"
#include "indice/formato.hpp"

namespace qel::indice {

std::optional<std::string> indice_pack_lembrando(Indice& indice, std::string_view pack, const base::Json& entrada,
                                                 const base::Relogio& relogio, const Cancelamento& cancelado) {
    // Parsed here for the file name, which is the key of the memory: one failed range silences
    // every member of that pack file.
    const auto e = indice_entrada_ler(entrada);
    if (!e) return std::nullopt;
    const std::string arquivo = indice_arquivo_pack(pack, *e);
    {
        std::scoped_lock l(indice.packs_trava);
        if (const auto f = indice.packs_falhos.find(arquivo); f != indice.packs_falhos.end()) {
            // After a failure at minute 0, a call at 2:59 gives nothing; at 3:00 the difference is
            // no longer smaller, so the record goes and the file is asked again.
            if (relogio.agora() - f->second < kLembrarFalhaLista) return std::nullopt;
            indice.packs_falhos.erase(f);
        }
    }
    auto membro = indice_pack_pedir(indice.cliente, indice.base, pack, entrada, cancelado);
    if (membro) return std::move(*membro);
    // The other failures concern the entry, one member or the caller, so they must not block the
    // rest of the file.
    if (membro.error() == FalhaPack::resposta) {
        bool nova = false;
        {
            std::scoped_lock l(indice.packs_trava);
            // `second` is true only for a new key. Searches may ask for the same file at once, and
            // a later failure then renews the time without a second log line.
            nova = indice.packs_falhos.insert_or_assign(arquivo, relogio.agora()).second;
        }
        if (nova)
            base::log(kAlvoLogIndice, "[indice] {} não deu uma resposta que sirva; as buscas o deixam de fora por {} minutos",
                      arquivo, kLembrarFalhaLista.count());
    }
    return std::nullopt;
}

std::vector<std::uint64_t> indice_termo_buscar(Indice& indice, const std::string& termo, const base::Relogio& relogio,
                                               const Cancelamento& cancelado) {
    const LugarTermo lugar = indice_lugar_termo(termo, indice.fatias, indice.partes);
    if (lugar.parte >= indice.palavras.size()) return {};
    const base::Json& parte = indice.palavras[lugar.parte];
    if (!parte.is_object()) return {};
    // Keys are slice numbers in decimal: slice 579 in part 3 is looked up as "579", and its bytes
    // are in pack "palavras-3".
    const auto entrada = parte.find(std::to_string(lugar.fatia));
    if (entrada == parte.end()) return {};
    const auto bytes = indice_pack_lembrando(indice, "palavras-" + std::to_string(lugar.parte), *entrada, relogio, cancelado);
    if (!bytes) return {};
    const auto membro = base::json_ler(*bytes);
    if (!membro || !membro->is_object()) return {};
    // Different terms can hash to the same slice, so the exact term is looked up inside the
    // member.
    const auto lista = membro->find(termo);
    if (lista == membro->end() || !lista->is_array()) return {};
    std::vector<std::uint64_t> paginas;
    paginas.reserve(lista->size());
    for (const base::Json& e : *lista) {
        // Dropping an unusable element moves the later ones up a position, but their order stays.
        if (const auto n = indice_sem_sinal(e)) paginas.push_back(*n);
    }
    return paginas;
}

bool indice_lista_blocos_garantir(Indice& indice, std::uint64_t arquivo, const base::Relogio& relogio,
                                  const Cancelamento& cancelado) {
    const auto desistiu = [&] { return cancelado && cancelado->load(); };
    std::unique_lock l(indice.blocos_trava);
    for (;;) {
        // Checked anew after every wake, since a wake may be spurious, a timed probe or the end of
        // another file's download.
        if (indice.blocos.count(arquivo) > 0) return true;
        if (const auto f = indice.blocos_falhos.find(arquivo); f != indice.blocos_falhos.end()) {
            if (relogio.agora() - f->second < kLembrarFalhaLista) return false;
            indice.blocos_falhos.erase(f);
        }
        if (indice.blocos_baixando.count(arquivo) == 0) break;
        // Another search is downloading this very list: its outcome is this one's too.
        if (desistiu()) return false;
        if (cancelado) {
            // Setting the cancel flag does not signal the condition variable, so a cancellable
            // wait has to wake by itself to see it.
            indice.blocos_cv.wait_for(l, kSondaCancelamento);
        } else {
            indice.blocos_cv.wait(l);
        }
    }
    // The lock has been held since the check that ended the loop, so two searches cannot both
    // claim the file.
    indice.blocos_baixando.insert(arquivo);
    // Whatever happens to the download (an exception too), the file stops being "on its way" and the waiters look
    // again.
    struct Fim {
        Indice& indice;
        std::uint64_t arquivo;
        std::unique_lock<std::mutex>& l;
        // `fim` is declared after `l` and so destroyed first: the lock can still be retaken if the
        // download threw, and `l` releases it afterwards.
        ~Fim() {
            if (!l.owns_lock()) l.lock();
            indice.blocos_baixando.erase(arquivo);
            indice.blocos_cv.notify_all();
        }
    } fim{indice, arquivo, l};
    l.unlock();
    auto lista = indice_json_baixar(indice.cliente, indice.base + indice_pack_arquivo_paginas(arquivo) + ".idx.json", cancelado);
    l.lock();
    if (lista) {
        // Stored before `fim` clears the download mark, under the same lock, so a woken waiter
        // finds the list.
        indice.blocos.emplace(arquivo, std::move(*lista));
        return true;
    }
    // After a cancelled download a waiter finds neither list nor failure, and starts a download of
    // its own.
    if (!desistiu()) indice.blocos_falhos[arquivo] = relogio.agora();
    return false;
}

std::optional<PaginaLocalizada> indice_pagina_localizar(Indice& indice, std::uint64_t pagina, const base::Relogio& relogio,
                                                        const Cancelamento& cancelado) {
    const LugarPagina lugar = indice_lugar_pagina(pagina, indice.paginas_por_bloco, indice.bits_local);
    if (lugar.arquivo) {
        // This call takes `blocos_trava` itself, so it has to come before the lock below; the
        // mutex is not recursive.
        if (!indice_lista_blocos_garantir(indice, *lugar.arquivo, relogio, cancelado)) return std::nullopt;
        std::scoped_lock l(indice.blocos_trava);
        const base::Json& blocos = indice.blocos.at(*lugar.arquivo);
        if (!blocos.is_array() || lugar.bloco >= blocos.size()) return std::nullopt;
        // The entry is copied while the lock is held, so the result does not refer into the shared
        // list.
        return PaginaLocalizada{indice_pack_arquivo_paginas(*lugar.arquivo), blocos[lugar.bloco], lugar.linha};
    }
    if (!indice.paginas || !indice.paginas->is_array() || lugar.bloco >= indice.paginas->size()) return std::nullopt;
    return PaginaLocalizada{"paginas", (*indice.paginas)[lugar.bloco], lugar.linha};
}

BlocoLido indice_bloco_ler(Indice& indice, std::string chave, const std::string& pack, const base::Json& entrada,
                           const base::Relogio& relogio, const Cancelamento& cancelado) {
    const auto e = indice_entrada_ler(entrada);
    // An unusable entry names no file, so the pack name stands in; the read below then gives no
    // bytes, but the key still identifies the block.
    std::string arquivo = e ? indice_arquivo_pack(pack, *e) : pack;
    return {std::move(chave), indice_pack_lembrando(indice, pack, entrada, relogio, cancelado), std::move(arquivo)};
}

}  // namespace qel::indice
