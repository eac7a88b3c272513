#!/usr/bin/env bash
# The profile view in the real app against the local fake of the product server, in both themes: signed out the
# rail's profile item opens the sign-in screen with this computer's settings under it; signing in draws the person's
# head with the follower counts and the two groups of rows; the notifications, the follow lists (and from them another person's
# page, whose video cards open the watch page), the local index's panel and the
# understanding model's screen open and go back by real clicks; "Sair da conta" ends on the sign-in screen again.
# Screenshots of each screen.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"


python3 -u "${QEL_FONTE:?defina QEL_FONTE}/tests/falsos/produto_conta.py" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","site_produto":"http://127.0.0.1:9"}\n' "$produto" >"$TMP/enderecos.json"

# clicar PREFIXO NOME: a real click at the last point the page logged for "PREFIXO: NOME x y" (a point is logged
# once it held still for a sample, so it may come a moment after the screen).
clicar() {
  esperar_log "$1: $2 " 10 || true
  clicar_em "$1: $2"
}
digitar() { digitar_em conta "$1" "$2"; }
# Back shows the profile again as it was left (the stack's root is not rebuilt).
voltar_perfil() {
  marco
  clicar perfil btVoltar
  esperar_depois "perfil: de volta" 20 || falha "voltar não mostrou o perfil ($tema)"
}

for tema in claro escuro; do
  : >"$QEL_TESTE_LOG"
  QEL_TESTE_TEMA=$tema "$QEL" >"$TMP/qel-$tema.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "conta: trilho" 60 || falha "a página não carregou ($tema)"
  eval "$(xdotool search --name '^Qel$' getwindowgeometry --shell | head -5)"

  marco
  clicar conta trilho
  esperar_depois "conta: tela entrar" 20 || falha "sem conta o perfil não mostrou a tela de entrar ($tema)"
  grep -q "perfil: vista" "$QEL_TESTE_LOG" && falha "a cabeça do perfil apareceu sem conta ($tema)"
  esperar_depois "perfil: sem conta Neste computador: " 20 || falha "sem conta os ajustes deste computador não vieram ($tema)"
  capturar "perfil_sem_conta_$tema"

  marco
  digitar usuario fulana
  esperar_depois "conta: valor usuario fulana" 20 || falha "o nome digitado não chegou inteiro ao campo ($tema)"
  digitar senha segredo
  esperar_depois "conta: tamanho senha 7" 20 || falha "a senha digitada não chegou inteira ao campo ($tema)"
  xdotool key Return
  esperar_depois "perfil: vista Fulana de Tal" 20 || falha "o perfil não se desenhou depois de entrar ($tema)"
  esperar_depois "perfil: numeros 12 seguidores3 seguindo" 20 || falha "as contagens não chegaram ($tema)"
  esperar_depois "perfil: chave pTema $([ $tema = escuro ] && echo ligada || echo desligada)" 10 || falha "a chave do tema não segue o tema ($tema)"
  capturar "perfil_$tema"

  marco
  clicar perfil pNotif
  esperar_depois "perfil: pronta Notificações: B Beltrana curtiu seu vídeo" 20 || falha "as notificações não se desenharam ($tema)"
  capturar "perfil_notificacoes_$tema"
  voltar_perfil

  marco
  clicar perfil pSeguidores
  esperar_depois "perfil: pronta Fulana de Tal: 12 seguidores 3 seguindo B Beltrana @beltrana" 20 || falha "as listas de seguidores não se desenharam ($tema)"
  capturar "perfil_seguidores_$tema"

  # A person of the list: her page shows her posts as the feed's cards, and a card opens the watch page.
  marco
  clicar perfil "linha Beltrana"
  esperar_depois "perfil: pessoa Beltrana" 20 || falha "a página da Beltrana não se abriu ($tema)"
  rolar_ate "cartao p2"
  capturar "perfil_pessoa_$tema"
  marco
  clicar perfil "cartao p2"
  esperar_depois "perfil: assistir Trilhas da serra" 20 || falha "o cartão não abriu a página do vídeo ($tema)"
  capturar "perfil_assistir_$tema"
  marco
  clicar conta trilho
  esperar_depois "perfil: vista Fulana de Tal" 20 || falha "o trilho não voltou ao perfil ($tema)"

  marco
  # Three wheel clicks a turn (each turn waits up to a second for the rows to report where they came to rest): the
  # window shows more than seven clicks of the view, so no row is skipped.
  rolar_ate pIndice 3
  clicar perfil pIndice
  esperar_depois "perfil: pronta Índice de busca da Qel" 20 || falha "o painel do índice não se desenhou ($tema)"
  capturar "perfil_indice_$tema"
  # The cap is a Portuguese number: shown with the decimal comma, typed with the comma (light theme) or a point
  # (dark theme), saved, and shown again with the comma when the panel opens anew.
  esperar_depois "perfil: campo ixTeto 0,2" 10 || falha "o limite do índice não apareceu como 0,2 ($tema)"
  if [ "$tema" = claro ]; then digitado="0,5" mostrado="0,5"; else digitado="1.5" mostrado="1,5"; fi
  marco
  clicar perfil ixTeto
  esperar_depois "perfil: foco ixTeto" 10 || falha "o campo do limite não recebeu o foco ($tema)"
  xdotool key ctrl+a
  xdotool type --delay 20 "$digitado"
  esperar_depois "perfil: campo ixTeto $digitado" 10 || falha "o limite digitado não chegou ao campo ($tema)"
  clicar perfil ixSalvar
  esperar_depois "perfil: aviso Limite ajustado pra $mostrado GB" 10 || falha "salvar $digitado não avisou $mostrado GB ($tema)"
  esperar_depois "perfil: campo ixTeto $mostrado" 10 || falha "o campo não mostrou $mostrado depois de salvar ($tema)"
  capturar "perfil_indice_salvo_$tema"
  voltar_perfil
  marco
  clicar perfil pIndice
  esperar_depois "perfil: campo ixTeto $mostrado" 20 || falha "o painel aberto de novo não mostrou $mostrado ($tema)"
  voltar_perfil

  marco
  rolar_ate pMotor 3
  clicar perfil pMotor
  esperar_depois "perfil: pronta Motor de entendimento da Qel" 20 || falha "a tela do motor não se desenhou ($tema)"
  capturar "perfil_motor_$tema"
  voltar_perfil

  marco
  rolar_ate pSair 3
  clicar perfil pSair
  esperar_depois "conta: tela entrar" 20 || falha "sair da conta não voltou à tela de entrar ($tema)"

  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro ($tema)"
  kill "$QPID" 2>/dev/null || true
  wait "$QPID" 2>/dev/null || true
  echo "ok: perfil no tema $tema"
done

python3 - "$TMP/produto.pedidos" <<'PY' || falha "os pedidos ao servidor do produto não foram os esperados"
import json, sys
pedidos = [json.loads(l) for l in open(sys.argv[1])]
def de(metodo, caminho):
    return [p for p in pedidos if p["metodo"] == metodo and p["caminho"] == caminho]
assert de("GET", "/api/users/u1/followers?limit=1") and all(p["autorizado"] for p in de("GET", "/api/users/u1/followers?limit=1"))
assert de("GET", "/api/users/u1/followers?limit=100") and de("GET", "/api/users/u1/following?limit=100")
assert de("PUT", "/api/notifications/read-all"), "as notificações não foram marcadas como lidas"
PY
echo "ok: pedidos ao servidor do produto"
