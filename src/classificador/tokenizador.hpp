#pragma once
// Our reader of a tokenizer.json file (the form transformer models ship their tokenizer in), for what the
// classifier's file uses: a Unigram model; the Precompiled (charsmap), Replace, NFC/NFD/NFKC/NFKD, Lowercase,
// Strip, StripAccents and Prepend normalisers, alone or in a Sequence; the Metaspace and WhitespaceSplit
// pre-tokenisers, alone or in a Sequence; the TemplateProcessing, RobertaProcessing and BertProcessing
// post-processors; added (special) tokens; fixed padding. Any other component is a load error naming it, so the
// tokens never silently differ from the model's own tokenizer. The decoder is not read: we only encode.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qel::classificador {

struct Codificacao {
    std::vector<std::int64_t> ids;
    std::vector<std::int64_t> mascara;  // 1 for a real token, 0 for padding
    std::vector<std::int64_t> tipos;    // token type of each position
};

class Tokenizador {
public:
    [[nodiscard]] static std::expected<Tokenizador, std::string> ler(std::string_view json);
    [[nodiscard]] static std::expected<Tokenizador, std::string> ler_arquivo(const std::filesystem::path& caminho);

    // Encodes one text with its special tokens, cut (at the end of the text, longest first, stride 0) so the whole
    // encoding, special tokens included, holds at most `max_tokens` tokens. Thread-safe.
    [[nodiscard]] std::expected<Codificacao, std::string> codificar(std::string_view texto, std::size_t max_tokens) const;

    [[nodiscard]] std::size_t tamanho_vocabulario() const;

    struct Impl;

private:
    explicit Tokenizador(std::shared_ptr<const Impl> impl) : m_impl(std::move(impl)) {}
    std::shared_ptr<const Impl> m_impl;
};

}  // namespace qel::classificador
