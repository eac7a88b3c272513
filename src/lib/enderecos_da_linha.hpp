#pragma once
// What a launch asks Qel to show: the desktop starts the browser with the addresses and the local pages it should
// open on the command line (the menu entry's %U), either for a first start or for a second one, which hands its
// arguments to the running instance. They wait here until the shell page takes them (the command
// `enderecos_da_linha`, asked when the page starts and whenever `enderecos-da-linha` is emitted), so an address
// given before the page listens is not lost.
//
// A tab opens only web addresses; a local page given here is the one exception, and only the files a launch named
// are let through (`arquivo_liberado`): nothing a site or the shell page types can reach another local file this
// way, and a tab that shows a local page may go to the web and to the files it was given, to no other file.
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct Aplicacao;

inline constexpr std::string_view kEventoEnderecosDaLinha = "enderecos-da-linha";

// The arguments after the program's own path that name something for a tab, in order, as the addresses to open:
// - an http or https address with a host (scheme in any case), as given;
// - a local page: a file address (no host, or "localhost") or a path (a relative one against `pasta`, the working
//   folder of the launch) of an existing regular file named *.html, *.htm or *.xhtml (ASCII case ignored), as the
//   file address of its canonical path.
// Switches (a leading '-') and anything else are left to the rest of start-up (the office files, for one).
[[nodiscard]] std::vector<std::string> enderecos_dos_argumentos(const std::vector<std::string>& argumentos,
                                                                const std::filesystem::path& pasta);

// The arguments with every local file address turned into its path: the menu entry's %U hands a file the desktop
// opens with Qel as "file:///…/Relat%C3%B3rio.docx", and what takes paths from the command line (the office files)
// meets it as if it had been typed in a terminal. An address of another host, with a query or a fragment, or with a
// broken escape stays as given, as does everything else.
[[nodiscard]] std::vector<std::string> argumentos_com_caminhos(std::vector<std::string> argumentos);

// True for a file named *.html, *.htm or *.xhtml (ASCII case ignored): the local pages a tab may show.
[[nodiscard]] bool eh_pagina_local(const std::filesystem::path& caminho);

// "file://" + the absolute path with every byte but the unreserved ones and '/' percent-encoded.
[[nodiscard]] std::string endereco_de_arquivo(const std::filesystem::path& absoluto);

// One address waiting for the shell page. `rotulo` names the tab start-up already made for it (the first address of
// a first start: its page loads while the shell page does), with what that tab reported before the page took it.
struct ItemDaLinha {
    std::string endereco;
    std::string rotulo;
    bool pronta = false;  // its document was ready, or its first frame painted
    bool pintou = false;  // its first frame painted
    bool baixou = false;  // the address was a file: the tab started a download and has no page
};

// The addresses waiting for the shell page, and the local pages released to a tab. Any thread; one lock per call.
class EnderecosDaLinha {
public:
    // `rotulo`: the tab made ahead for the first of them, or empty.
    void acrescentar(const std::vector<std::string>& enderecos, std::string rotulo = {});
    // Lets the files among `enderecos` into a tab before they are queued (the tab made ahead of the queue needs it).
    void liberar_arquivos(const std::vector<std::string>& enderecos);
    // Everything waiting, in the order it came; the queue is then empty.
    [[nodiscard]] std::vector<ItemDaLinha> tirar();
    // What a tab made ahead reported while it waited for the page; nothing for any other tab. aba_pintou answers
    // true once, for such a tab's first painted frame (the shell page then loads).
    void aba_pronta(std::string_view rotulo);
    [[nodiscard]] bool aba_pintou(std::string_view rotulo);
    void aba_baixou(std::string_view rotulo);
    // True for a file address of a file that a launch handed over (the registry only grows): the same path once
    // its escapes are decoded, whatever the engine's spelling of them; an address with a query or a fragment is
    // none. The path is compared as it stands, never resolved: "..", a link or another spelling is another file.
    [[nodiscard]] bool arquivo_liberado(std::string_view endereco) const;

private:
    ItemDaLinha* item_da_aba(std::string_view rotulo);

    mutable std::mutex m_trava;
    std::vector<ItemDaLinha> m_fila;
    std::set<std::string, std::less<>> m_arquivos;  // decoded paths
};

[[nodiscard]] EnderecosDaLinha& enderecos_da_linha(Aplicacao& app);

// Queues what `argumentos` name for the shell page and, when there is anything, tells the page with
// `enderecos-da-linha`. Used by start-up (its own command line) and by a second launch (the one it received).
// `adiantar`, when given, makes the tab of the first address at once and answers its label (empty when it could
// not): the page then takes that tab instead of opening one.
void enderecos_da_linha_receber(Aplicacao& app, const std::vector<std::string>& argumentos, const std::filesystem::path& pasta,
                                const std::function<std::string(const std::string&)>& adiantar = {});

}  // namespace qel
