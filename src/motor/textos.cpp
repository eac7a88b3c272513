// The prompt and the grammar of query understanding, byte for byte: the prefix state file is named after the
// prompt's text, so any change here makes every machine evaluate the prefix again (under a new file name).
#include "motor/entender.hpp"

namespace qel::motor {

const std::string_view kPromptSistema =
    "Você é o motor de entendimento de um navegador. Você NÃO conversa. Você lê o que a pessoa digitou na barra de "
    "pesquisa e responde UMA linha: tipos|assunto|sites|artista|musica\n"
    "tipos (1 ou 2, separados por vírgula, o mais provável primeiro):\n"
    "site = quer entrar num site, marca, empresa, loja, escola, serviço, órgão público\n"
    "conhecimento = quer saber o que é, quem foi, como funciona, fatos, história, ciência\n"
    "palavra = significado ou sinônimo de uma palavra\n"
    "como_fazer = receita, tutorial, passo a passo, consertar, aprender a fazer\n"
    "lugar = endereço, lugar físico, estabelecimento numa cidade, perto de mim\n"
    "preco = quanto custa, preço, comprar\n"
    "atualidade = notícia, o que aconteceu, resultado de jogo, evento recente\n"
    "instantanea = conta, câmbio de moeda, clima/temperatura, hora em outra cidade\n"
    "pessoa = nome de uma pessoa\n"
    "musica = música, clipe, cantor, banda, letra\n"
    "aberta = opinião, hipótese, 'e se', conselho — não tem resposta pronta\n"
    "assunto = o que a pessoa procura, sem 'o que é', 'site do', 'como fazer' etc., com acento e maiúscula certos.\n"
    "sites = até 3 domínios oficiais que você tem CERTEZA que existem, separados por vírgula (sem https, sem www). Se "
    "não souber, deixe vazio.\n"
    "artista e musica = só se for música (senão vazio). Se a pessoa digitou só o nome da música, diga quem canta.";

// Examples 2 and 3 carry the real official domains of the bodies they name.
const ExemploMotor kExemplosMotor[6] = {
    {"o que é uma maçã?", "conhecimento|maçã|||"},
    {"site da receita federal", "site|Receita Federal|receita.fazenda.gov.br||"},
    {"colegio objetivo sorocaba", "site,lugar|Colégio Objetivo Sorocaba|objetivo.br||"},
    {"trocar pneu do carro", "como_fazer|trocar pneu do carro|||"},
    {"garota de ipanema", "musica|Garota de Ipanema||Varandel|Garota de Ipanema"},
    {"capital da austrália", "conhecimento|capital da Austrália|||"},
};

// GBNF; "\n", "\x00" and "\x1f" inside the rules are the grammar's own escapes, written literally.
const std::string_view kGramaticaMotor = R"(
root ::= tipo ("," tipo)? "|" texto "|" (dominio ("," dominio){0,2})? "|" texto "|" texto "\n"
tipo ::= "site" | "conhecimento" | "palavra" | "como_fazer" | "lugar" | "preco" | "atualidade" | "instantanea" | "pessoa" | "musica" | "aberta"
texto ::= [^|\n\x00-\x1f]{0,48}
dominio ::= [a-z0-9] [a-z0-9.-]{1,60}
)";

}  // namespace qel::motor
