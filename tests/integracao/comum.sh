# Shared helpers for the integration scripts (sourced, not a test itself).
# Each script runs itself under Xvfb when there is no display, in a fresh temporary folder for data, runtime
# folder and test log, and leaves its screenshots in $QEL_BIN/capturas.

qel_preparar() {
  if [ -z "${DISPLAY:-}" ]; then
    exec "$(dirname "${BASH_SOURCE[0]}")/../../scripts/tela_virtual" bash "$0" "$@"
  fi
  # A pipe this shell holds both ends of: reading it never ends before its timeout, so `dormir` waits without a
  # process of its own (the wait loops below look every 100 ms, thousands of times in a run).
  exec {QEL_DORMIR_FD}<> <(:)
  QEL="${QEL_BIN:?defina QEL_BIN}/src/qel"
  TMP=$(mktemp -d)
  mkdir -m 700 "$TMP/run"
  export XDG_DATA_HOME="$TMP/dados" XDG_RUNTIME_DIR="$TMP/run" QEL_TESTE_LOG="$TMP/teste.log"
  export XDG_CONFIG_HOME="$TMP/config" HOME="$TMP/casa"
  # Every outside service is a closed local port ("*"), so nothing a test starts reaches out: the block-list refresh
  # a minute after start, the search box priming a hidden tab on its engine's page 3 s after start, the AI sites.
  # A test that writes its own address file keeps the "*" entry in it.
  printf '{"*": "http://127.0.0.1:9"}\n' >"$TMP/enderecos.json"
  export QEL_TESTE_ENDERECOS="$TMP/enderecos.json"
  # The news radar would read outside sites after 20 s.
  export QEL_SEM_RADAR=1
  # The shell page's start-up crawl walks the popular sites: an empty seed list keeps it on this machine.
  : >"$TMP/sementes.txt"
  export QEL_TESTE_SEMENTES="$TMP/sementes.txt"
  mkdir -p "$HOME"
  # No GPU under Xvfb: the shared-memory renderer draws what a screenshot can see.
  export WEBKIT_DISABLE_DMABUF_RENDERER=1
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
  CAPTURAS="${QEL_BIN}/capturas"
  mkdir -p "$CAPTURAS"
  PIDS=()
  trap qel_limpar EXIT
  # The script's own end, before CTest's time-out (QEL_TEMPO_DO_TESTE, its TIMEOUT) kills it with no word: a wait
  # still going then fails here, saying what it waited for, with the app's stacks and the log, in the margin left.
  QEL_FIM_DO_ROTEIRO=$((${EPOCHREALTIME/[.,]/} + (${QEL_TEMPO_DO_TESTE:-300} - QEL_MARGEM_DO_FIM) * 1000000))
}
# What a failure at the script's end still has to do: the stacks of the apps (gdb, a few seconds each) and the log.
QEL_MARGEM_DO_FIM=20

# dormir SEGUNDOS: a pause between two looks of a wait loop, like sleep, without starting a process.
dormir() {
  if [ -n "${QEL_DORMIR_FD:-}" ]; then read -rt "$1" -u "$QEL_DORMIR_FD" _ || true; else sleep "$1"; fi
}

# ate_o_prazo SEGUNDOS COMANDO [ARGUMENTO...]: runs the command every 100 ms until it succeeds, for SEGUNDOS of the
# clock at most (not a count of looks: on a busy machine a look that captures the screen takes a good part of a
# second, and a wait counted in looks would last many times what it says). Fails when the time is up. The clock is
# the shell's own (microseconds, whatever the locale's decimal sign), read without a process.
# A wait that would outlast the script's own end fails there instead (falha), naming the condition it waited for.
ate_o_prazo() {
  local _prazo_fim=$((${EPOCHREALTIME/[.,]/} + $1 * 1000000)) _agora
  until "${@:2}"; do
    _agora=${EPOCHREALTIME/[.,]/}
    if [ -n "${QEL_FIM_DO_ROTEIRO:-}" ] && ((_agora >= QEL_FIM_DO_ROTEIRO)); then
      falha "o tempo do teste (${QEL_TEMPO_DO_TESTE:-300} s) acabou esperando: ${*:2}"
    fi
    ((_agora < _prazo_fim)) || return 1
    dormir 0.1
  done
}

qel_limpar() {
  for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${GRUPO_MEMORIA:-}" ] && soltar_grupo_de_memoria
  # The web engine's helper processes outlive the app by a moment and can still write into the data folder (its
  # caches), so one removal can meet a folder that filled again; try for a few seconds, and never fail the test on it.
  local i
  for ((i = 0; i < 50; i++)); do rm -rf "$TMP" 2>/dev/null && return 0; dormir 0.1; done
  echo "aviso: não consegui apagar $TMP" >&2
}

# pode_montar: whether a test may give one folder a file system of its own (a mount namespace of the app alone).
pode_montar() { unshare -m true 2>/dev/null; }

# com_disco_proprio TAMANHO PASTA CMD...: runs CMD with PASTA a file system of its own of TAMANHO (tmpfs: memory
# pages only for what is written), seen by CMD and its children alone, so a test of a full or roomy disk does not
# hang on this machine's. Meant for the background (`com_disco_proprio ... &`): the shell that runs it, unshare and
# sh each hand their process over (exec), so $! is CMD's.
com_disco_proprio() {
  local tamanho=$1 pasta=$2
  shift 2
  exec unshare -m sh -c 'mount -t tmpfs -o "size=$1,mode=700" tmpfs "$2" && shift 2 && exec "$@"' sh "$tamanho" "$pasta" "$@"
}

# grupo_de_memoria MIB: a memory control group of its own, under this shell's, that holds MIB at most: an app started
# in it (no_grupo_de_memoria) and its web processes can never take more of the machine, whatever goes wrong. Sets
# GRUPO_MEMORIA (removed at the end). Fails, saying why, where the system gives this shell no group to make one in.
grupo_de_memoria() {
  local meu base
  meu=$(awk -F: '$2 == "memory" { print $3 }' /proc/self/cgroup)
  if [ -n "$meu" ] && [ -d "/sys/fs/cgroup/memory$meu" ]; then
    base="/sys/fs/cgroup/memory$meu"
    GRUPO_MEMORIA="$base/qel-teste-$$"
    mkdir "$GRUPO_MEMORIA" 2>/dev/null && echo $(($1 * 1024 * 1024)) >"$GRUPO_MEMORIA/memory.limit_in_bytes" 2>/dev/null &&
      return 0
  else
    base="/sys/fs/cgroup$(awk -F: '$1 == "0" { print $3 }' /proc/self/cgroup)"
    GRUPO_MEMORIA="$base/qel-teste-$$"
    # A child gets the memory controller only when its parent hands it down.
    mkdir "$GRUPO_MEMORIA" 2>/dev/null && [ -f "$GRUPO_MEMORIA/memory.max" ] &&
      echo $(($1 * 1024 * 1024)) >"$GRUPO_MEMORIA/memory.max" 2>/dev/null && return 0
  fi
  rmdir "$GRUPO_MEMORIA" 2>/dev/null || true
  GRUPO_MEMORIA=""
  echo "aviso: sem um grupo de controle de memória para o app em $base" >&2
  return 1
}
# no_grupo_de_memoria CMD...: CMD in GRUPO_MEMORIA (when there is one). Meant for the background (`... &`): the
# shell that runs it hands its process over (exec), so $! is CMD's.
no_grupo_de_memoria() {
  [ -z "${GRUPO_MEMORIA:-}" ] || echo "$BASHPID" >"$GRUPO_MEMORIA/cgroup.procs" || falha "não consegui pôr o app no grupo de memória"
  exec "$@"
}
# The group goes once its last process has (the web engine's helpers outlive the app by a moment).
soltar_grupo_de_memoria() {
  local i
  for ((i = 0; i < 50; i++)); do rmdir "$GRUPO_MEMORIA" 2>/dev/null && return 0; dormir 0.1; done
  echo "aviso: não consegui apagar o grupo $GRUPO_MEMORIA" >&2
}

# fechar_app PID: ends the app PID and waits (10 s at most) for the web engine's helper processes it started, which
# outlive it by a moment and still hold the data folder that a next start of the app opens.
fechar_app() {
  local filhos i
  filhos=$(pgrep -P "$1" 2>/dev/null || true)
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    local vivo=0 f
    for f in $filhos; do kill -0 "$f" 2>/dev/null && vivo=1; done
    [ "$vivo" = 0 ] && return 0
    dormir 0.1
  done
}

falha() {
  echo "FALHOU: $*" >&2
  pilhas_das_apps >&2
  # A script may run the app without the test log (as a person would start it).
  [ -n "${QEL_TESTE_LOG:-}" ] && [ -f "$QEL_TESTE_LOG" ] && sed 's/^/  log: /' "$QEL_TESTE_LOG" >&2
  exit 1
}

# pilhas_das_apps: where each thread of the test's running apps is, and the main thread's whole stack: a test that
# waited in vain for the app says what the app was doing meanwhile (a main thread held up shows no sign in the log).
pilhas_das_apps() {
  local p app
  command -v gdb >/dev/null && [ -n "${QEL:-}" ] || return 0
  app=$(readlink -f "$QEL")
  for p in "${PIDS[@]:-}"; do
    [ -n "$p" ] && [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$app" ] || continue
    echo "pilhas da Qel (processo $p):"
    # Threads resting in a wait for work are left out of the list; the main thread's stack is shown whole.
    timeout 60 gdb -p "$p" -batch -ex "info threads" -ex "thread 1" -ex "bt 40" 2>/dev/null |
      grep -E '^[* ] +[0-9]+ +Thread|^#' | grep -vE '^  +[0-9]+ +Thread .*(futex_abstimed_wait|__GI___poll|epoll_wait)' |
      sed 's/^/  pilha: /'
  done
}

# esperar_log TEXTO SEGUNDOS: waits until the test log holds a line with TEXTO.
log_tem() { [ -f "$QEL_TESTE_LOG" ] && grep -qF -- "$1" "$QEL_TESTE_LOG"; }
esperar_log() { ate_o_prazo "$2" log_tem "$1"; }

# Marks of the page come again when a screen is drawn anew: `marco` notes how far the test log has got, and
# esperar_depois TEXTO SEGUNDOS waits only for a line after that with TEXTO.
LINHA=0
marco() { LINHA=$(wc -l <"$QEL_TESTE_LOG"); }
depois_tem() { tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -qF -- "$1"; }
esperar_depois() { ate_o_prazo "$2" depois_tem "$1"; }

# ponto_de PREFIXO: the point ("x y", page pixels) the page logged at the end of its last line "PREFIXO x y".
ponto_de() { grep -F -- "$1 " "$QEL_TESTE_LOG" | tail -1 | sed -n 's/.* \([0-9]*\) \([0-9]*\)$/\1 \2/p'; }
# mover_para X Y: the real pointer to X, Y (screen pixels), once it is there. A move to where the pointer already is
# makes no motion for xdotool's --sync to see, and it would wait 15 s for one.
mover_para() {
  [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" = "$1 $2 " ] && return 0
  xdotool mousemove --sync "$1" "$2"
}
# pairar_em PREFIXO / clicar_em PREFIXO: the real pointer rests on / clicks that point, in the window whose client
# area starts at $X, $Y.
pairar_em() {
  local px py
  read -r px py <<<"$(ponto_de "$1")"
  [ -n "$px" ] || falha "posição de \"$1\" não registrada"
  mover_para $((X + px)) $((Y + py))
}
clicar_em() { pairar_em "$1" && xdotool click 1; }
# rolar_ate NOME [PASSO]: turns the wheel over the profile's view until its page reports the row NOME ("perfil: NOME x y")
# inside the window whose client area starts at $X, $Y; PASSO wheel clicks a turn (1; a row far down a small window,
# under the sign-in card, takes more than a dozen clicks, and a few a turn never skip past one).
rolar_ate() {
  local i
  xdotool mousemove $((X + 640)) $((Y + 300))
  for ((i = 0; i < 12; i++)); do
    esperar_depois "perfil: $1 " 1 && return 0
    xdotool click --repeat "${2:-1}" --delay 30 5
  done
  falha "a linha $1 não apareceu na janela"
}
# digitar_em PREFIXO CAMPO TEXTO: clicks the field the page logged as "PREFIXO: CAMPO x y" and types only once the
# page reports "PREFIXO: foco CAMPO": WebKit queues keys apart from clicks, so the first keys could reach the page
# before the click that focuses the field.
digitar_em() {
  clicar_em "$1: $2"
  esperar_depois "$1: foco $2" 20 || falha "o campo \"$2\" não recebeu o foco"
  xdotool type --delay 20 "$3"
}

# abrir_na_aba_office ARQUIVO N: one launch of the app on ARQUIVO, with a test log of its own ($TMP/teste-N.log), until
# the office tab the file opened has asked for it through the bridge. Sets CANONICO (the file's real path), PID (the
# app's) and ROTULO (the tab's label); the app is among those qel_limpar ends.
abrir_na_aba_office() {
  CANONICO=$(realpath "$1")
  export QEL_TESTE_LOG="$TMP/teste-$2.log"
  "$QEL" "$1" >"$TMP/qel-$2.out" 2>&1 &
  PID=$!
  PIDS+=($PID)
  esperar_log "criar: pedido (qel://app/office/index.html?tipo=" 90 || falha "$(basename "$1"): o arquivo da linha de comando não abriu uma aba do office"
  ROTULO=$(grep -F "criar: pedido (qel://app/office/index.html?tipo=" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  [ -n "$ROTULO" ] || falha "$(basename "$1"): sem o rótulo da aba do office"
  esperar_log "$ROTULO mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 \
    || falha "$(basename "$1"): a página não pediu o arquivo pela ponte"
}

# gravar_docx ORIGINAL PRAZO: Ctrl+S in the office tab, then waits PRAZO seconds at most for the bridge's write of
# $CANONICO, for $ARQUIVO on disk to be other than ORIGINAL (its sha256) and for the page to count the save done,
# and copies it to $TMP/gravado.docx.
gravar_docx() {
  local linha
  linha=$(wc -l <"$QEL_TESTE_LOG")
  xdotool key --clearmodifiers ctrl+s
  esperar_log "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" "$2" || falha "Ctrl+S não gravou pela ponte"
  esperar "[ \"\$(sha256sum \"$ARQUIVO\" | cut -d' ' -f1)\" != $1 ]" "$2" || falha "o arquivo não mudou no disco"
  esperar "tail -n +$((linha + 1)) \"\$QEL_TESTE_LOG\" | grep -qF 'mensagem: qel-teste:marca salvo '" "$2" ||
    falha "a página não disse que salvou"
  cp "$ARQUIVO" "$TMP/gravado.docx"
}

capturar() { import -window root "$CAPTURAS/$1.png" && echo "captura: $CAPTURAS/$1.png"; }

# tela_quieta [SEGUNDOS]: waits until the screen has stopped changing (two looks 150 ms apart show the same), for
# up to SEGUNDOS (3); a screen that keeps moving (a spinner, a caret) is left as it is then. An animation's end, a
# frame still being drawn, without guessing how long they take on this machine.
tela_quieta() {
  local _prazo_fim=$((${EPOCHREALTIME/[.,]/} + ${1:-3} * 1000000)) antes="" agora
  while :; do
    agora=$(import -window root rgb:- 2>/dev/null | md5sum)
    [ "$agora" = "$antes" ] && return 0
    antes=$agora
    ((${EPOCHREALTIME/[.,]/} < _prazo_fim)) || return 1
    dormir 0.15
  done
}
# capturar_quieta NOME: the screenshot once the screen is still (tela_quieta).
capturar_quieta() {
  tela_quieta || true
  capturar "$1"
}
# marcar_tela, then capturar_nova NOME: the screenshot of what an action brought, once the screen has changed from
# what marcar_tela saw (10 s at most) and is still again.
marcar_tela() { TELA_ANTES=$(import -window root rgb:- 2>/dev/null | md5sum); }
# tela_mudou [SEGUNDOS]: waits (10 s at most) until the screen is other than what marcar_tela saw.
tela_mudou() { esperar '[ "$(import -window root rgb:- 2>/dev/null | md5sum)" != "$TELA_ANTES" ]' "${1:-10}"; }
capturar_nova() {
  tela_mudou || true
  capturar_quieta "$1"
}

# caixa_da_cor COR [RECORTE]: the box "WxH+X+Y" of the screen's pixels of COR (within a little), inside RECORTE
# ("WxH+X+Y", the whole screen by default); empty when there are none.
caixa_da_cor() {
  local recorte="${2:-}" tela="$TMP/tela.png" caixa
  import -window root "$tela"
  if [ -n "$recorte" ]; then convert "$tela" -crop "$recorte" +repage "$tela"; fi
  # The bounding box of the white left where COR was, in the screenshot's own coordinates (after a -trim it would be
  # the trimmed image's, always +0+0).
  caixa=$(convert "$tela" -fuzz 6% -fill black +opaque "$1" -fill white -opaque "$1" -format '%@' info: 2>/dev/null || true)
  # An image with nothing of COR has an empty box.
  case "$caixa" in ""|0x0+*) echo "" ;; *)
    if [ -n "$recorte" ]; then
      local rx ry
      rx=${recorte#*+}; ry=${rx#*+}; rx=${rx%%+*}
      local w=${caixa%%x*} resto=${caixa#*x} h x y
      h=${resto%%+*}; resto=${resto#*+}; x=${resto%%+*}; y=${resto#*+}
      echo "${w}x${h}+$((x + rx))+$((y + ry))"
    else echo "$caixa"; fi ;;
  esac
}
# mancha_maior COR: the box "WxH+X+Y" of the largest patch of the screen in COR (within a little); empty when there is
# none. The page has other small things in the mark's orange (the presentation's icon, the tab's, the slide's picture
# in the list).
mancha_maior() {
  local tela="$TMP/tela.png"
  import -window root "$tela"
  convert "$tela" -fuzz 6% -fill black +opaque "$1" -fill white -opaque "$1" \
    -define connected-components:verbose=true -connected-components 8 null: 2>/dev/null |
    awk '$NF == "srgb(255,255,255)" { print $2; exit }'
}
# The slides of the presentation editor on the screen, for the scripts that open a deck with an orange mark on its
# first slide (D9572B, 120 slide pixels wide, at (60, 40) unless the script says otherwise).
# esperar_slide [MX MY [MW]]: sets SX, SY to the slide's origin on the screen and ESCALA to the screen pixels per
# slide pixel, once the orange mark (at MX, MY on the slide, MW wide) stays put: the editor fits the slide to its
# canvas once the canvas has its size.
esperar_slide() {
  local antes="" agora fim=$((SECONDS + 60)) mx="${1:-60}" my="${2:-40}" mw="${3:-120}"
  while ((SECONDS < fim)); do
    agora=$(mancha_maior '#d9572b')
    if [ -n "$agora" ] && [ "$agora" = "$antes" ]; then
      local w=${agora%%x*} resto=${agora#*x} h x y
      h=${resto%%+*}; resto=${resto#*+}; x=${resto%%+*}; y=${resto#*+}
      ESCALA=$(awk -v w="$w" -v mw="$mw" 'BEGIN { printf "%.4f", w / mw }')
      SX=$(no_slide "$x - $mx * $ESCALA"); SY=$(no_slide "$y - $my * $ESCALA")
      return 0
    fi
    antes=$agora
    dormir 0.2
  done
  return 1
}
# no_slide EXPRESSÃO: the expression's value, rounded (awk's arithmetic: the scale is a fraction).
no_slide() { awk "BEGIN { printf \"%d\", ($1) + 0.5 }"; }
# px V: V slide pixels on the screen.
px() { no_slide "$1 * $ESCALA"; }

# digitar_no_slide X Y TEXTO: a double-click on the text box at X, Y (slide pixels, after esperar_slide) opens the
# field over it (its dashed accent border), TEXTO typed replaces the box's text, and Escape ends the edit.
digitar_no_slide() {
  local slide="$(px 960)x$(px 540)+$SX+$SY"
  xdotool mousemove --sync $((SX + $(px "$1"))) $((SY + $(px "$2"))) click --repeat 2 --delay 60 1
  esperar "[ -n \"\$(caixa_da_cor '#2b6cdf' '$slide')\" ]" 30 || falha "o campo do texto não abriu sobre a caixa em $1, $2"
  xdotool type --delay 30 "$3"
  xdotool key Escape
  esperar "[ -z \"\$(caixa_da_cor '#2b6cdf' '$slide')\" ]" 30 || falha "Escape não terminou a edição do texto em $1, $2"
}

# The test script of the tabs (frontend/sites/teste.js) reports what a test waits for: "marca NOME VALOR" for each
# state one of our pages gives on its root element (the office page's "pronto sim", "alterado sim", "salvo 2",
# "aviso" with the text of the notice up), "foco sim"/"foco nao" as the tab's page gets and loses the keyboard,
# "tomou clique" as it takes a button release.
# esperar_sinal ROTULO SINAL SEGUNDOS: waits for the tab ROTULO's report SINAL (any tab's when ROTULO is empty);
# esperar_sinal_depois the same, after the last `marco`.
sinal_no_log() {  # ROTULO SINAL LINHA: the report is in the log after line LINHA
  local fim="mensagem: qel-teste:$2"
  [ -n "$1" ] && fim="$1 $fim"
  [ -f "$QEL_TESTE_LOG" ] && tail -n +$(($3 + 1)) "$QEL_TESTE_LOG" |
    awk -v f="$fim" 'substr($0, length($0) - length(f) + 1) == f { achou = 1; exit } END { exit !achou }'
}
esperar_sinal_apos() { ate_o_prazo "$3" sinal_no_log "$1" "$2" "$4"; }  # ROTULO SINAL SEGUNDOS LINHA
esperar_sinal() { esperar_sinal_apos "$1" "$2" "$3" 0; }
esperar_sinal_depois() { esperar_sinal_apos "$1" "$2" "$3" "$LINHA"; }
# ultima_marca ROTULO NOME: the value of the tab's state NOME as it last reported it (nothing when it never did).
ultima_marca() {
  grep -F -- "$1 mensagem: qel-teste:marca $2 " "$QEL_TESTE_LOG" | tail -1 | sed -n "s/.* qel-teste:marca $2 //p"
}
# esperar_foco ROTULO SEGUNDOS: waits until the tab's page has the keyboard (its last report of it says so).
esperar_foco() {
  esperar "grep -F -- '$1 mensagem: qel-teste:foco ' \"\$QEL_TESTE_LOG\" | tail -1 | grep -q 'foco sim\$'" "$2"
}
# clicar_na_aba ROTULO X Y: a real click at X, Y (screen pixels), then waits until the tab ROTULO's page has taken it
# and has the keyboard, so the keys sent next reach the place the click chose.
clicar_na_aba() {
  marco
  mover_para "$2" "$3"
  xdotool click 1
  esperar_sinal_depois "$1" "tomou clique" 20 || falha "a aba $1 não recebeu o clique em $2, $3"
  esperar_foco "$1" 20 || falha "a aba $1 não ficou com o teclado depois do clique"
}

# novidade_do_3d_saiu: whether the first start's toast about the 3D button (4 s after the first page, for 8 s) has
# come and gone (the rail's probe logs "trilho: sem aviso" again once no toast is up): a screenshot of the bar or of
# the lower middle of a screen then shows what lies under it.
novidade_do_3d_saiu() {
  local n s
  n=$(grep -nF "aviso Novidade: botão 3D" "$QEL_TESTE_LOG" | tail -1 | cut -d: -f1)
  s=$(grep -nF "trilho: sem aviso" "$QEL_TESTE_LOG" | tail -1 | cut -d: -f1)
  [ -n "$n" ] && [ -n "$s" ] && [ "$s" -gt "$n" ]
}

# paginas_montadas ROTULO: whether the document editor in the tab ROTULO has laid its pages out: the tab's whole text,
# as the page last sent it (the app's "office: aba" lines are cut at 300 characters, and a long band at the top can
# push the corner's "Montando as páginas… N%" past them), shows neither the veil of the opening nor that band.
paginas_montadas() {
  local ultima
  ultima=$(grep -F -- "$1 mensagem: qel-texto:" "$QEL_TESTE_LOG" | tail -1)
  [ -n "$ultima" ] && ! grep -qE "Montando as páginas|Abrindo o documento" <<<"$ultima"
}

# pasta_de_downloads: the user's download folder is $TMP/baixados (set as BAIXADOS), made and named in user-dirs.dirs.
pasta_de_downloads() {
  BAIXADOS="$TMP/baixados"
  mkdir -p "$BAIXADOS" "$XDG_CONFIG_HOME"
  echo "XDG_DOWNLOAD_DIR=\"$BAIXADOS\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
}

# esperar_saida PID SEGUNDOS: waits at most SEGUNDOS for the process PID (a child of this shell: not in a command
# substitution) to end, and sets CODIGO to its exit code (124 when it did not end in time).
esperar_saida() {
  CODIGO=124
  timeout "$2" tail --pid="$1" -f /dev/null || return 0
  CODIGO=0
  wait "$1" || CODIGO=$?
}

# documento_escrito DY: whether the document editor has drawn the open file: its first line (DY px below the
# window's top, left of the page's middle; the caret at the margin left out of the box) is dark, and the page is
# white where the editor's grey loading placeholder was before it.
documento_escrito() {
  [ "$(pixel $((X + 700)) $((Y + 500)))" = ffffff ] &&
    [ "$(import -window root -crop "160x40+$((X + 290))+$((Y + $1))" -colorspace gray -format '%[fx:mean<0.97]' info: 2>/dev/null)" = 1 ]
}

# janela_principal: sets X, Y, WIDTH and HEIGHT to the app's main window, the first window named Qel wider than 300 px
# (a small window of the same name can come first); fails the test when there is none.
janela_principal() {
  local janela
  WIDTH=0
  for janela in $(xdotool search --name '^Qel$'); do
    eval "$(xdotool getwindowgeometry --shell "$janela")"
    [ "$WIDTH" -gt 300 ] && return 0
  done
  falha "a janela da Qel não apareceu"
}

# tecla_ate TECLA LINHA: presses TECLA (an xdotool key) until the test log holds LINHA after the press, three times at
# most, 5 s each: the first press can come while the page is still taking the keyboard. For keys whose second press
# does no harm (one that opens a view).
tecla_ate() {
  local i
  marco
  for ((i = 0; i < 3; i++)); do
    xdotool key "$1"
    esperar_depois "$2" 5 && return 0
  done
  return 1
}
# flutuantes: the windows that float over the others without the window manager (tooltips among them) and can be
# seen: one "id x y largura altura" line each.
flutuantes() {
  local w info
  for w in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    grep -q "Map State: IsViewable" <<<"$info" && grep -q "Override Redirect State: yes" <<<"$info" || continue
    printf '%s %s %s %s %s\n' "$w" "$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")" \
      "$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")" "$(sed -n 's/.*Width: *//p' <<<"$info")" \
      "$(sed -n 's/.*Height: *//p' <<<"$info")"
  done
}
# nova_dica ANTES: the floating window that is not in the list ANTES, when there is one.
nova_dica() { flutuantes | grep -vxF -f <(printf '%s\n' "$1") | head -1; }
# sem_dica ID: the window ID (a tooltip shown before) is no longer up: the next tooltip, in the same window, shows as new.
sem_dica() { ! flutuantes | grep -q "^$1 "; }
# assentada ID: the tooltip in window ID is where it stays: a tooltip is put up and then sized to its text and
# placed, so its window is looked at until two looks 100 ms apart agree; prints "ID x y largura altura".
assentada() {
  local a b i
  geometria() { xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Absolute upper-left [XY]: *//p; s/.*\(Width\|Height\): *//p' | tr '\n' ' '; }
  a=$(geometria "$1")
  for ((i = 0; i < 30; i++)); do
    dormir 0.1
    b=$(geometria "$1")
    [ -n "$b" ] && [ "$b" = "$a" ] && { echo "$1 $b"; return 0; }
    a=$b
  done
  return 1
}

# esperar CONDIÇÃO SEGUNDOS: evaluates CONDIÇÃO every 100 ms until it holds.
esperar() { ate_o_prazo "$2" eval "$1"; }

# porta_de ARQUIVO: the port a fake started in the background printed on its first line (waits up to 10 s for it).
porta_de() { esperar "[ -s '$1' ]" 10 && head -1 "$1"; }

# pixel X Y: the screen's colour there as rrggbb.
pixel() { import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr 'A-F' 'a-f'; }

# servir_fixtures [PASTA]: serves PASTA (by default tests/integracao/fixtures) on 127.0.0.1, on a port the system
# picks, and sets $porta. The output file exists before the server starts, since the background job opens it only
# when it runs and the port loop may read first.
servir_fixtures() {
  local i pasta="${1:-$(dirname "$0")/fixtures}"
  : >"$TMP/servidor.out"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$pasta" >"$TMP/servidor.out" 2>&1 &
  PIDS+=($!)
  porta=""
  for ((i = 0; i < 100; i++)); do
    porta=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$TMP/servidor.out" | head -1)
    [ -n "$porta" ] && break
    dormir 0.1
  done
  [ -n "$porta" ] || falha "o servidor das fixtures não começou"
}

# site_jardim: a two-page site (index.html linking plantas.html) served over HTTPS on 127.0.0.1 with the tests' own
# certificate, whatever host the client names (tests/falsos/site_tls.py); sets $porta_site. QEL_TESTE_CONECTAR
# leads a name such as exemplo.com to it, and QEL_TESTE_CA="$QEL_FONTE/tests/falsos/tls-sites/ca.pem" trusts it.
site_jardim() {
  local site="$TMP/site"
  mkdir -p "$site"
  cat >"$site/index.html" <<'HTML'
<html><head><title>Jardim Exemplo</title></head><body><p>Bem-vindo ao jardim.</p>
<a href="/plantas.html">plantas</a></body></html>
HTML
  cat >"$site/plantas.html" <<'HTML'
<html><head><title>Plantas</title></head><body><p>A clorofila absorve a luz.</p></body></html>
HTML
  : >"$TMP/site.porta"
  python3 -u "$QEL_FONTE/tests/falsos/site_tls.py" "$site" >"$TMP/site.porta" 2>"$TMP/site.log" &
  PIDS+=($!)
  porta_site=$(porta_de "$TMP/site.porta") || falha "o site de teste não começou ($(cat "$TMP/site.log"))"
}

# qel_comando_preparar: for the scripts that drive qel-comando alone (no display, no app window). Sets $cmd to the
# tool and $tmp to a fresh folder for its data, configuration and cache, removed on exit together with the
# background jobs the script adds to PIDS; confere counts its failures in $falhou (the script ends with exit $falhou).
qel_comando_preparar() {
  cmd="${QEL_BIN:?defina QEL_BIN}/ferramentas/qel-comando"
  tmp=$(mktemp -d)
  PIDS=()
  trap qel_comando_limpar EXIT
  export XDG_DATA_HOME="$tmp/dados" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
  falhou=0
}

qel_comando_limpar() {
  for p in "${PIDS[@]:-}"; do [ -n "$p" ] && kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}

# confere NOME ESPERADO COMANDO...: runs COMANDO and compares the first line it prints (with its errors) to ESPERADO.
confere() {
  local nome="$1" esperado="$2"; shift 2
  local saida
  saida=$("$@" 2>&1 | head -n1) || true
  if [ "$saida" != "$esperado" ]; then echo "FALHOU $nome: '$saida' (esperava '$esperado')"; falhou=1; else echo "ok $nome"; fi
}
