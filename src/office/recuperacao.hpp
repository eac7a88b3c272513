#pragma once
// Recovery copies of office tabs: what a tab holds unsaved, kept in the profile so that an end nobody could hold
// (a signal, a page that stopped answering, a crash) loses it not. The page writes its copy a moment after its
// changes and on the host's asking (office/fechar.hpp), through the bridge as a save is written; it drops it when
// the changes are saved or let go. The next start offers each copy ("Recuperar as alterações de …?"); taken up,
// it opens in an office tab bound to the original file, with its changes not saved: nothing ever writes it over
// the person's file but the person's own save.
//
// On disk, in <data folder>/office-recuperacao/, per copy:
//   <id>.docx|.xlsx|.pptx  the bytes the page packed (written whole, as any office save is: office/arquivo_ponte.hpp)
//   <id>.json              {"caminho": the original's canonical path or null, "nome": the name shown, "tipo":
//                           "doc" | "planilha" | "apresentacao", "quando": Unix ms of the copy}
// <id>: the first 16 hex digits of the SHA-256 of the original's canonical path (or none, for a document that has
// no file), the tab's label and a number drawn for this run: each tab has its own copy, its later copies replace
// its earlier one, and no tab of a later run (the same file opened again before the person answered the offer)
// ever writes over, or drops, a copy an earlier run left. A tab that recovered a copy goes on with that copy's id.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qel {
struct Aplicacao;
}

namespace qel::office {

inline constexpr std::string_view kPastaRecuperacao = "office-recuperacao";

struct Recuperacao {
    std::string id;
    std::optional<std::filesystem::path> caminho;  // the original file, canonical
    std::string nome;
    std::string tipo;
    std::int64_t quando = 0;
    std::filesystem::path arquivo;  // where the copy's bytes lie
};

class RecuperacoesOffice {
public:
    // `vez`: this run's number (drawn when none is given).
    explicit RecuperacoesOffice(std::filesystem::path pasta, std::string vez = {});

    // The id of a tab's copy in this run.
    [[nodiscard]] std::string id_de(const std::optional<std::filesystem::path>& canonico, std::string_view rotulo) const;
    // The tab's own copy's id: the one it made or recovered, else id_de's, noted as the tab's from now on.
    [[nodiscard]] std::string id_da_aba(const std::string& rotulo, const std::optional<std::filesystem::path>& canonico);
    // The extension of a kind ("docx" for "doc"...), or none for another word.
    [[nodiscard]] static std::optional<std::string_view> extensao_de(std::string_view tipo);

    // Writes the copy's note and gives the path its bytes are saved at. Errors: an unknown kind, a note that could
    // not be written.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> preparar(const std::string& id,
                                                                           const std::optional<std::filesystem::path>& caminho,
                                                                           std::string_view nome, std::string_view tipo,
                                                                           std::int64_t quando);
    // Drops the copy (its bytes and its note). Blocking.
    void apagar(const std::string& id);
    // The copies whose bytes are there, oldest first: with what their note says, or, bytes whose note is missing or
    // damaged, as a document of no file ("Documento recuperado.docx"...); a note without bytes (a copy never
    // written) is dropped. Blocking.
    [[nodiscard]] std::vector<Recuperacao> listar();
    [[nodiscard]] std::optional<Recuperacao> achar(const std::string& id);

    // A copy the person chose to recover may be read by an office page (again, when its page starts again) until
    // it is dropped.
    void liberar(const std::string& id);
    [[nodiscard]] bool liberada(const std::string& id);

    // The copy each tab made (or recovered): a tab saved, or whose person chose "Não salvar", drops its own, and
    // only its own.
    void anotar_aba(const std::string& rotulo, const std::string& id);
    void apagar_da_aba(const std::string& rotulo);
    // The tab of this run that made or took the copy, if one did.
    [[nodiscard]] std::optional<std::string> aba_de(const std::string& id);

private:
    std::filesystem::path m_pasta;
    std::string m_vez;
    std::mutex m_trava;
    std::set<std::string> m_liberadas;
    std::map<std::string, std::string> m_das_abas;
};

// The application's copies, in its data folder (made on first use, once the data folder's state exists).
[[nodiscard]] RecuperacoesOffice* recuperacoes(Aplicacao& app);

}  // namespace qel::office
