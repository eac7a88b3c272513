#!/usr/bin/env bash
# A damaged profile in the real app. The profile is made by the application itself (qel-comando crawls a small site
# into the local index, records searches, stores the 3D settings) with the files the other modules keep; each start
# then runs on a fresh copy with files damaged (perfil_danificado.py says how, and checks after the start what it
# did): the window's page loads, every damaged file is kept aside byte for byte (or, when it still reads, left as it
# was), nothing else changes, and the user is told of an index kept aside (a toast at start and a line in the index
# panel, screenshots of both). Every start ends by a system signal (SIGTERM, SIGINT, SIGHUP), and must end through
# the orderly exit with status 0: a visit to a page just before SIGTERM is in historico.json after it, though the
# history's own save waits 2 s.
#
# The ordinary run makes five starts: several files damaged at once (an index segment cut by one byte, history
# and the crawl's position as FIFOs, downloads.json a link to /dev/zero, the 3D settings a folder, the news a 2 GiB
# file...), the index's meta.json a FIFO with an item of the wrong type in the history and downloads.json a link to
# a file outside the profile (the toast that names each, with where it went), a segment's document store swapped for
# the other segment's, a deletes file with a bit flipped (on a profile whose index has one), and an intact profile. The long run (QEL_TESTES_LONGOS=1) damages
# every file the application reads at start, and the index's files, in each of the eleven ways, one at a time.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

AJUDA="$QEL_FONTE/tests/integracao/perfil_danificado.py"
CMD="$QEL_BIN/ferramentas/qel-comando"
DADOS="$XDG_DATA_HOME/br.qel.navegador"
MODELO_XDG="$TMP/modelo"
MODELO="$MODELO_XDG/br.qel.navegador"

# ---- the profile every start copies ----
site_jardim
printf 'exemplo.com\r\n' >"$TMP/sementes-modelo.txt"
( export XDG_DATA_HOME="$MODELO_XDG" QEL_TESTE_SEMENTES="$TMP/sementes-modelo.txt" \
         QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:$porta_site" QEL_TESTE_CA="$QEL_FONTE/tests/falsos/tls-sites/ca.pem"
  "$CMD" indexador_crawlear_agora '{}' historico_busca '{"termo":"gatos"}' historico_busca '{"termo":"flores"}' \
    tres_d_definir '{"ligado":true,"forca":60}' ajustes_paginas_guardar '{"chave":"qel_tema","valor":"escuro"}' \
    >"$TMP/modelo.out" 2>&1 ) || falha "qel-comando não fez o perfil: $(cat "$TMP/modelo.out")"
[ "$(head -n1 "$TMP/modelo.out")" = 2 ] || falha "o crawl do perfil não indexou as duas páginas: $(cat "$TMP/modelo.out")"
printf '[%s]' '{"id":1,"url":"https://a.exemplo/1.pdf","nome":"1.pdf","caminho":"/tmp/1.pdf","site":"a.exemplo","total":10,"recebidos":10,"estado":"concluido","motivo":"","inicio":1,"fim":2,"mime":"application/pdf","velocidade":0,"pode_retomar":false,"existe":false}' \
  >"$MODELO/downloads.json"
printf '[{"titulo":"Chuva forte","url":"https://n.exemplo/1","dominio":"n.exemplo","publicada":1700000000}]' >"$MODELO/radar/noticias.json"
printf '{"n.exemplo":{"mapas":["https://n.exemplo/sitemap.xml"],"robots_em":1,"lido_em":2,"etag":null,"modificado":null,"pesada":false}}' \
  >"$MODELO/radar/fontes.json"
printf 'anuncio.exemplo\nrastreio.exemplo\n' >"$MODELO/bloqueio-dominios.txt"
printf '5' >"$MODELO/barra-windows.txt"
STORE=$(cd "$MODELO" && ls indexador-qel/*.store | head -n1)
[ -n "$STORE" ] || falha "o índice do perfil não tem segmento"

# The shell's start-up crawl reads the crawl's position, then tries its one seed (a closed port here) and writes the
# position again: every start rewrites that file by design, and waits for it before its signal.
printf 'exemplo.com\r\n' >"$QEL_TESTE_SEMENTES"
export QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:9"

# The signed-in profile view holds the index panel: the product server's fake, and every other service closed.
python3 -u "$QEL_FONTE/tests/falsos/produto_conta.py" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
produto="http://127.0.0.1:$(porta_de "$TMP/produto.porta")" || falha "o falso do servidor do produto não começou"
printf '{"*":"http://127.0.0.1:9","servidor_produto":"%s","site_produto":"http://127.0.0.1:9"}\n' "$produto" >"$TMP/enderecos.json"
servir_fixtures

# ---- one start ----
# partida SINAL ALVO DANO [ALVO DANO...]: a fresh copy of the profile with those files damaged, the app started on
# it until its page has loaded (and, when the index was kept aside, its toast shown), then ended by SINAL; the
# caller's checks run before the signal through the hook `durante` (a function name, or empty), and `muda` names a
# file the start changes by design.
durante=""
muda=()
partida() {
  local sinal="$1" rc=0
  shift
  rm -rf "$DADOS"
  mkdir -p "$XDG_DATA_HOME"
  cp -a "$MODELO" "$DADOS"
  local -a pares=("$@")
  local i
  for ((i = 0; i < ${#pares[@]}; i += 2)); do python3 "$AJUDA" danificar "$DADOS/${pares[i]}" "${pares[i + 1]}"; done
  python3 "$AJUDA" retrato "$DADOS" "$TMP/antes.json"
  local posicao
  posicao=$(stat -c %i "$DADOS/indexador-qel-progresso.txt" 2>/dev/null || echo nenhum)
  : >"$QEL_TESTE_LOG"
  LINHA=0
  "$QEL" >"$TMP/qel.out" 2>&1 &
  QPID=$!
  PIDS+=($QPID)
  esperar_log "pagina: carregou" 90 || falha "a página não carregou com ${pares[*]} ($(tail -5 "$TMP/qel.out"))"
  if [ -e "$DADOS/indexador-qel.ilegivel" ]; then
    esperar_log "indice: aviso O índice de busca antigo não abria." 20 || falha "o índice foi guardado de lado sem aviso ao usuário"
  fi
  esperar "[ -f '$DADOS/indexador-qel-progresso.txt' ] && [ \"\$(stat -c %i '$DADOS/indexador-qel-progresso.txt')\" != $posicao ]" 60 ||
    falha "o crawl do início não gravou a sua posição"
  [ -z "$durante" ] || "$durante"
  kill -"$sinal" "$QPID"
  wait "$QPID" || rc=$?
  [ "$rc" = 0 ] || falha "SIG$sinal terminou a Qel com status $rc, não pela saída ordenada ($(tail -5 "$TMP/qel.out"))"
  grep -qF "[lib] SIG$sinal: saindo como sair_de_vez" "$TMP/qel.out" || falha "SIG$sinal não passou pela saída de sair_de_vez"
  python3 "$AJUDA" retrato "$DADOS" "$TMP/depois.json"
  local saida
  local -a extra=(--muda indexador-qel-progresso.txt)
  for m in "${muda[@]}"; do extra+=(--muda "$m"); done
  saida=$(python3 "$AJUDA" conferir "$QEL_FONTE" "$TMP/antes.json" "$TMP/depois.json" "${extra[@]}" "$@") || falha "$saida"
  echo "$saida" | sed 's/^/ok: /'
  grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
  return 0
}

# clicar PREFIXO NOME: a real click at the last point the page logged for "PREFIXO: NOME x y" (a point is logged once
# it held still for a sample, so it may come a moment after the screen).
clicar() {
  esperar_log "$1: $2 " 10 || true
  clicar_em "$1: $2"
}

# The toast while it shows, then the panel's line, reached as a person reaches it: signed in, the profile, its row.
avisos_do_indice() {
  janela_principal
  # The toast is drawn once its dark box shows at the foot of the stage (the rail is 75 px wide).
  esperar '[ "$(pixel $((X + 75 + (WIDTH - 75) / 2)) $((Y + HEIGHT - 40)))" = 1a1a2e ]' 15 || falha "o aviso de início não apareceu na tela"
  capturar perfil_danificado_aviso
  marco
  clicar conta trilho
  esperar_depois "conta: tela entrar" 20 || falha "sem conta o perfil não mostrou a tela de entrar"
  digitar_em conta usuario fulana
  esperar_depois "conta: valor usuario fulana" 20 || falha "o nome não chegou ao campo"
  digitar_em conta senha segredo
  esperar_depois "conta: tamanho senha 7" 20 || falha "a senha não chegou ao campo"
  xdotool key Return
  esperar_depois "perfil: vista Fulana de Tal" 20 || falha "o perfil não se desenhou depois de entrar"
  marco
  rolar_ate pIndice 3  # three wheel clicks a turn: the window shows more than seven
  clicar perfil pIndice
  esperar_depois "indice: painel O índice de busca antigo não abria. As 2 páginas dele foram guardadas em $DADOS/indexador-qel.ilegivel, e a Qel começou um índice novo." 20 ||
    falha "o painel do índice não disse onde ficou o índice antigo"
  esperar_depois "perfil: pronta Índice de busca da Qel" 20 || falha "o painel do índice não se desenhou"
  esperar_depois "perfil: ixApagar " 10 || true
  capturar perfil_danificado_painel
  grep -qF "indice: aviso O índice de busca antigo não abria. As 2 páginas dele foram guardadas em $DADOS/indexador-qel.ilegivel" "$QEL_TESTE_LOG" ||
    falha "o aviso de início não disse quantas páginas nem onde"
  [ "$(grep -c "indice: aviso " "$QEL_TESTE_LOG")" = 1 ] || falha "o aviso de início apareceu mais de uma vez"
}

# A visit just before SIGTERM: the page of QEL_TESTE_URL has loaded (its history entry is made then, and saved 2 s
# later by the history's own timer), and the signal comes before that save.
visita_antes_do_fim() {
  esperar_log "criar: pedido ($QEL_TESTE_URL)" 60 || falha "a página não pediu a aba de teste"
  local rotulo
  rotulo=$(grep -F "criar: pedido ($QEL_TESTE_URL)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  [ -n "$rotulo" ] || falha "sem o rótulo da aba de teste"
  esperar_log "$rotulo carregando: terminou" 60 || falha "a página de teste não carregou"
  VISITA_JA_GRAVADA=0
  grep -qF "$QEL_TESTE_URL" "$DADOS/historico.json" 2>/dev/null && VISITA_JA_GRAVADA=1
  return 0
}

# ---- the ordinary run ----
durante=avisos_do_indice
partida INT "$STORE" sem_ultimo_byte historico.json fifo downloads.json elo_dev_zero profundidade/ajustes.json pasta \
  radar/noticias.json esparso_2gib radar/fontes.json lixo_no_fim bloqueio-dominios.txt fifo indexador-qel-progresso.txt fifo
echo "ok: com vários arquivos danificados a Qel começou, guardou cada um de lado e avisou do índice (SIGINT: status 0)"

# The toast of the files set aside with the index: each named, with its new name and folder, on the screen.
aviso_do_perfil() {
  local esperado
  for esperado in "historico.json estava danificado: 1 item que não consegui ler ficou de fora; a Qel ficou com 1 item, e o arquivo original foi guardado como historico.json.ilegivel em $DADOS." \
    "downloads.json era um atalho para outro lugar, e a Qel não segue atalhos nos seus arquivos: ele foi guardado como downloads.json.ilegivel em $DADOS."; do
    esperar_log "$esperado" 20 || falha "o aviso do início não disse: $esperado"
  done
  # The page's own mark of the profile's part ("perfil: aviso historico.json …"): the start's one toast joins the
  # index's notice before it, and the profile view's probe, when it runs before the app is ended, logs that whole
  # toast as "perfil: aviso O índice …" too.
  local proprio
  proprio=$(grep -F "perfil: aviso historico.json estava danificado" "$QEL_TESTE_LOG" || true)
  grep -qF "O índice de busca antigo não abria." <<<"$proprio" && falha "o aviso do perfil repetiu o do índice"
  [ "$(grep -c . <<<"$proprio")" = 1 ] || falha "o aviso do perfil apareceu $(grep -c . <<<"$proprio") vezes"
  janela_principal
  esperar '[ "$(pixel $((X + 75 + (WIDTH - 75) / 2)) $((Y + HEIGHT - 40)))" = 1a1a2e ]' 15 || falha "o aviso do perfil não apareceu na tela"
  capturar perfil_danificado_aviso_arquivos
}

# regression: one item of the wrong type set the whole history aside, with nothing said but on stderr; a link in a
# file's place was read through.
durante=aviso_do_perfil
partida HUP indexador-qel/meta.json fifo historico.json item_errado downloads.json elo_fora
grep -qF "indice: aviso O índice de busca antigo não abria. As páginas dele foram guardadas em $DADOS/indexador-qel.ilegivel" "$QEL_TESTE_LOG" ||
  falha "com meta.json ilegível o aviso não disse onde ficaram as páginas"
python3 - "$DADOS/historico.json" <<'PY' || falha "o histórico não ficou com o item que se lia"
import json, sys
itens = json.load(open(sys.argv[1]))
assert [i["url"] for i in itens] == ["flores"], itens
PY
echo "ok: com meta.json num FIFO, um item errado no histórico e downloads.json um atalho, a Qel começou, ficou com o item que se lia, não seguiu o atalho e avisou de tudo (SIGHUP: status 0)"

# The toast of an index set aside whole, for a damage that leaves every file readable: on the screen, with the pages
# its meta.json lists and where they went.
aviso_do_indice_guardado() {
  esperar_log "indice: aviso O índice de busca antigo não abria." 20 || falha "o índice não foi guardado de lado, ou foi sem aviso ao usuário"
  janela_principal
  esperar '[ "$(pixel $((X + 75 + (WIDTH - 75) / 2)) $((Y + HEIGHT - 40)))" = 1a1a2e ]' 15 || falha "o aviso do índice guardado não apareceu na tela"
  capturar "perfil_danificado_$CAPTURA"
  grep -qF "indice: aviso O índice de busca antigo não abria. As $PAGINAS páginas dele foram guardadas em $DADOS/indexador-qel.ilegivel" "$QEL_TESTE_LOG" ||
    falha "o aviso de início não disse que as $PAGINAS páginas foram guardadas e onde"
}

# regression: a segment's document store swapped for the other segment's (a restore, a copy by hand): the app
# started, counted the pages and every search answered nothing, at every start, without a word.
durante=aviso_do_indice_guardado CAPTURA=trocado PAGINAS=2
partida TERM "$STORE" trocado
echo "ok: com o .store de um segmento no lugar do de outro, a Qel guardou o índice de lado e avisou (SIGTERM: status 0)"

# A profile whose index has a deletes file: a site of ten pages crawled into a copy of the profile (the engine's
# merge policy merges its first eight segments into one while the last pages come), then one page of that segment
# deleted with the engine's own tool. A merge that had not finished when the crawl ended leaves no such segment:
# the start is then skipped, and said so.
MODELO_DEL_XDG="$TMP/modelo-del"
mkdir -p "$MODELO_DEL_XDG"
cp -a "$MODELO" "$MODELO_DEL_XDG/"
site_dez="$TMP/site-dez"
mkdir -p "$site_dez"
ligacoes=""
for i in 1 2 3 4 5 6 7 8 9; do
  ligacoes="$ligacoes<a href=\"/p$i.html\">p$i</a> "
  printf '<html><head><title>Canteiro %s</title></head><body><p>O canteiro %s tem rosas.</p></body></html>' "$i" "$i" >"$site_dez/p$i.html"
done
printf '<html><head><title>Canteiros</title></head><body><p>Os canteiros do jardim.</p>%s</body></html>' "$ligacoes" >"$site_dez/index.html"
python3 -u "$QEL_FONTE/tests/falsos/site_tls.py" "$site_dez" >"$TMP/site-dez.porta" 2>"$TMP/site-dez.log" &
PIDS+=($!)
porta_dez=$(porta_de "$TMP/site-dez.porta") || falha "o site de dez páginas não começou ($(cat "$TMP/site-dez.log"))"
( export XDG_DATA_HOME="$MODELO_DEL_XDG" QEL_TESTE_SEMENTES="$TMP/sementes-modelo.txt" \
         QEL_TESTE_CONECTAR="exemplo.com:443=127.0.0.1:$porta_dez" QEL_TESTE_CA="$QEL_FONTE/tests/falsos/tls-sites/ca.pem"
  "$CMD" indexador_crawlear_agora '{}' >"$TMP/modelo-del.out" 2>&1 ) || falha "qel-comando não fez o índice de dez páginas: $(cat "$TMP/modelo-del.out")"
INDICE_DEL="$MODELO_DEL_XDG/br.qel.navegador/indexador-qel"
FENDRA="$QEL_BIN/ferramentas/fendra-cli/fendra-cli"
FUNDIDO=$("$FENDRA" segments "$INDICE_DEL" | awk '$2 != "max_doc=1" { print $1; exit }')
if [ -n "$FUNDIDO" ]; then
  APAGADA=$("$FENDRA" dump "$INDICE_DEL" "$FUNDIDO" --docs | sed -n 's/^1\t//p' | python3 -c 'import json, sys; print(json.load(sys.stdin)["url"])')
  "$FENDRA" delete "$INDICE_DEL" url "$APAGADA" >/dev/null || falha "o fendra-cli não apagou $APAGADA"
  DEL=$(cd "$MODELO_DEL_XDG/br.qel.navegador" && ls indexador-qel/*.del | head -n1)
  [ -n "$DEL" ] || falha "o índice de dez páginas não ganhou o seu .del"
  PAGINAS_DEL=$("$FENDRA" count "$INDICE_DEL")
  # regression: the deletes file had no check: a flipped bit silently changed which pages exist (the count shown
  # and the pages found then disagreed).
  MODELO_COMUM="$MODELO"
  MODELO="$MODELO_DEL_XDG/br.qel.navegador"
  durante=aviso_do_indice_guardado CAPTURA=bit_de_documento PAGINAS="$PAGINAS_DEL"
  partida HUP "$DEL" bit_de_documento
  MODELO="$MODELO_COMUM"
  echo "ok: com um bit do .del trocado, a Qel guardou o índice de lado e avisou (SIGHUP: status 0)"
else
  echo "aviso: a fusão dos oito primeiros segmentos não terminou antes do fim do crawl; a partida com o .del danificado não rodou"
fi
durante=""

export QEL_TESTE_URL="http://127.0.0.1:$porta/aba-a.html"
durante=visita_antes_do_fim
muda=(historico.json)
partida TERM
muda=()
unset QEL_TESTE_URL
grep -qF "http://127.0.0.1:$porta/aba-a.html" "$DADOS/historico.json" || falha "a visita de pouco antes do SIGTERM não está em historico.json"
if [ "$VISITA_JA_GRAVADA" = 1 ]; then
  echo "aviso: a gravação adiada do histórico chegou antes do SIGTERM; esta partida não distinguiu a gravação final"
else
  echo "ok: a visita feita pouco antes do SIGTERM ficou em historico.json pela gravação final (status 0)"
fi
cmp -s "$MODELO/downloads.json" "$DADOS/downloads.json" || falha "uma partida que não mudou downloads reescreveu downloads.json"

# ---- the long run: every file read at start, every damage, one at a time ----
durante=""
if [ -n "${QEL_TESTES_LONGOS:-}" ]; then
  sinais=(TERM INT HUP)
  n=0
  while read -r alvo dano; do
    partida "${sinais[n % 3]}" "$alvo" "$dano"
    n=$((n + 1))
  done < <(python3 "$AJUDA" casos "$QEL_FONTE" "$MODELO" longo)
  echo "ok: $n partidas, cada uma com um arquivo danificado"
fi
