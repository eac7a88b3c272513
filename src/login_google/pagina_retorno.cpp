// The page the sign-in listener serves at /retorno. The site sends the browser here with the token and the code
// in the address fragment, which browsers never send in a request; the script posts the fragment back to this
// same listener as plain text (a request a page may make without asking the listener first), tells the person
// how it went, and takes the fragment out of the address bar and the history at once, so the token does not stay
// in the browser.
#include "login_google/requisicao.hpp"

namespace qel::login_google {

namespace {

constexpr std::string_view kPagina =
    R"(<!doctype html><html lang="pt-BR"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">)"
    R"(<title>Qel</title><style>body{margin:0;min-height:100vh;display:grid;place-items:center;text-align:center;)"
    R"(background:#F7F7FB;color:#1A1A2E;font-family:Roboto,"Segoe UI",sans-serif})"
    R"(b{font-size:44px;font-weight:900;letter-spacing:-0.05em}i{color:#2E8B30;font-style:normal})"
    R"(p{color:#6B6B78;font-size:15px;margin:10px 0 0}</style></head><body><main><b>Qel<i>.</i></b>)"
    R"(<p id="t">Entrando no app…</p></main><script>const t=document.getElementById("t");)"
    R"(fetch("/entregar",{method:"POST",body:location.hash.slice(1)}).then(r=>{t.textContent=r.ok?)"
    R"("Pronto! Pode voltar pro app da Qel e fechar esta aba.":"Esse link expirou. Tente de novo pelo app."},)"
    R"(()=>{t.textContent="Não consegui falar com o app. Ele está aberto?"});)"
    R"(history.replaceState(null,"",location.pathname)</script></body></html>)";

}  // namespace

std::string_view login_pagina_retorno() { return kPagina; }

}  // namespace qel::login_google
