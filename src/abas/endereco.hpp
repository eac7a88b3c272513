#pragma once
// Which addresses a site tab may open or a page may pop up.
#include <expected>
#include <string>
#include <string_view>

namespace qel::abas {

// The internal origin under which the shell serves its pages, and the office pages a tab may show.
inline constexpr std::string_view kOrigemInterna = "qel://app/";
inline constexpr std::string_view kPaginasOffice = "qel://app/office/";

// A tab opens only http and https addresses (with a host), about:blank and the application's own office
// pages; anything else fails with a text saying so, a text that is no absolute URL with the parser's text.
[[nodiscard]] std::expected<void, std::string> aba_endereco_verificar(std::string_view url);

// The scheme of an absolute address, lower-cased; empty when the text has none.
[[nodiscard]] std::string esquema_de(std::string_view url);

}  // namespace qel::abas
