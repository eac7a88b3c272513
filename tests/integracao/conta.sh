#!/usr/bin/env bash
# The sign-in screen in the real app against a local fake of the product server, in both themes: the profile item
# of the rail opens the screen; a wrong password shows the server's message; the sign-up tab loads the icon captcha
# and a real click on the right icon verifies it; "Continuar com o Google" starts the system browser (a stand-in
# xdg-open on PATH) at the site's sign-in address, and the stand-in browser opens the listener's return page, whose
# own script delivers the token (a wrong code first: refused); the app signs in, greets and shows the profile with
# the rail's avatar and notification dot; "Sair da conta" signs out. Screenshots of each screen, the return page's
# two answers included.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/produto_conta.py" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
# The product site is a closed local port: only the stand-in browser ever sees its address.
printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","site_produto":"http://127.0.0.1:9"}\n' "$produto" >"$TMP/enderecos.json"

# The system browser: a stand-in xdg-open that records the address and plays the browser and the site.
mkdir -p "$TMP/bin"
cat >"$TMP/bin/xdg-open" <<SH
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$TMP/navegador.txt"
exec node "$QEL_FONTE/tests/integracao/navegador_falso.mjs" "\$1" "$TMP/retorno" "tk.fulana.1" >>"$TMP/navegador.out" 2>&1
SH
chmod +x "$TMP/bin/xdg-open"
export PATH="$TMP/bin:$PATH"

clicar() { clicar_em "conta: $1"; }
digitar() { digitar_em conta "$1" "$2"; }

for tema in claro escuro; do
  : >"$QEL_TESTE_LOG"
  rm -f "$TMP"/retorno-* "$TMP/navegador.txt"
  QEL_TESTE_TEMA=$tema "$QEL" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  # A whole ASan start beside a full parallel test run can take over a minute.
  esperar_log "conta: trilho" 150 || { tail -40 "$TMP/qel-$tema.out" >&2; falha "a página não carregou ($tema)"; }
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"

  marco
  clicar trilho
  esperar_depois "conta: tela entrar" 20 || falha "a tela de entrar não abriu ($tema)"
  capturar "conta_entrar_$tema"

  marco
  digitar usuario fulana
  esperar_depois "conta: valor usuario fulana" 20 || falha "o nome digitado não chegou inteiro ao campo ($tema)"
  digitar senha errada
  esperar_depois "conta: tamanho senha 6" 20 || falha "a senha digitada não chegou inteira ao campo ($tema)"
  xdotool key Return
  esperar_depois "conta: erro Usuário ou senha incorretos." 20 || falha "a senha errada não mostrou a mensagem do servidor ($tema)"
  capturar "conta_erro_$tema"

  marco
  clicar google
  esperar_depois "conta: espera Continue no navegador que abriu." 20 || falha "a espera do Google não apareceu ($tema)"
  esperar_depois "barra: aviso Bem-vindo, Fulana de Tal!" 90 || { cat "$TMP/navegador.out" >&2 || true; falha "a entrada pelo Google não chegou ao app ($tema)"; }
  esperar_depois "conta: logado Fulana de Tal" 20 || falha "o perfil não se desenhou logado ($tema)"
  esperar_depois "conta: notificacoes 3" 20 || falha "o ponto das notificações não mostrou 3 ($tema)"
  capturar "conta_logado_$tema"

  grep -qE "^http://127\.0\.0\.1:9/entrar-desktop\.html\?porta=[0-9]+&estado=[A-Za-z0-9_-]{32}$" "$TMP/navegador.txt" \
    || falha "o navegador abriu outro endereço: $(cat "$TMP/navegador.txt")"
  # The app can take the sign-in before the stand-in browser has written what its second visit saw (the JSON, then
  # the screenshot).
  esperar "[ -s '$TMP/retorno-certo.png' ]" 30 || { cat "$TMP/navegador.out" >&2 || true; falha "o navegador não terminou a página de retorno ($tema)"; }
  python3 - "$TMP" <<'PY' || falha "a página de retorno não respondeu como devia ($tema)"
import json, sys
d = sys.argv[1]
errado = json.load(open(d + "/retorno-errado.json"))
certo = json.load(open(d + "/retorno-certo.json"))
assert errado["texto"] == "Esse link expirou. Tente de novo pelo app.", errado
assert certo["texto"] == "Pronto! Pode voltar pro app da Qel e fechar esta aba.", certo
for r in (errado, certo):
    assert "#" not in r["endereco"] and "token" not in r["endereco"], r  # the fragment left the address bar
PY
  cp "$TMP/retorno-errado.png" "$CAPTURAS/conta_retorno_errado_$tema.png"
  cp "$TMP/retorno-certo.png" "$CAPTURAS/conta_retorno_certo_$tema.png"

  # "Sair da conta" ends the profile's settings: the wheel brings it into the window first, three clicks a turn
  # (each turn waits up to a second for the row to report where it came to rest; the window shows more than seven
  # clicks of the view, so the row is never skipped).
  marco
  xdotool mousemove $((X + 640)) $((Y + 300))
  for ((i = 0; i < 15; i++)); do esperar_depois "conta: sair" 1 && break; xdotool click --repeat 3 --delay 30 5; done
  clicar sair
  esperar_depois "conta: tela entrar" 20 || falha "sair da conta não voltou à tela de entrar ($tema)"
  marco
  clicar aba-criar
  esperar_depois "conta: captcha Toque na estrela" 20 || falha "a verificação não carregou ($tema)"
  esperar_depois "conta: opcao star" 5 || falha "sem a opção estrela ($tema)"
  marco
  clicar "opcao star"
  esperar_depois "conta: captcha Verificado" 20 || { capturar "conta_falha_$tema"; cat "$TMP/produto.pedidos" >&2; falha "a estrela não foi aceita ($tema)"; }
  capturar "conta_criar_$tema"

  grep -q "tk.fulana.1" "$TMP/qel-$tema.out" "$QEL_TESTE_LOG" && falha "o token apareceu num registro ($tema)"
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro ($tema)"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
  echo "ok: entrar e sair no tema $tema"
done

python3 - "$TMP/produto.pedidos" <<'PY' || falha "os pedidos ao servidor do produto não foram os esperados"
import json, sys
pedidos = [json.loads(l) for l in open(sys.argv[1])]
logins = [p for p in pedidos if p["caminho"] == "/api/auth/login"]
assert logins and all(p["corpo"] == {"email": "fulana"} and not p["autorizado"] for p in logins), logins
me = [p for p in pedidos if p["caminho"] == "/api/auth/me" and p["autorizado"]]
assert me, "o usuário não foi carregado com o token"
assert any(p["caminho"] == "/api/captcha/verify" and p["corpo"] == {"challengeId": "c1", "selectedIcon": "star"} for p in pedidos)
PY
echo "ok: pedidos ao servidor do produto"
