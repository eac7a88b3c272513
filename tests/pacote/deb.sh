#!/usr/bin/env bash
# The Debian package as a desktop meets it (make test-deb): tests/pacote/deb.sh PACOTE.deb
#
# The file is what the updater hands to the system installer (an ar archive that starts with debian-binary, bigger
# than the smallest installer it accepts) and its Depends are installable run-time packages. Unpacked, the menu
# entry and the AppStream metadata validate, the icon is there in every size, and every link resolves. Then the
# unpacked files are laid over /usr in a private mount namespace (no other process sees them, nothing is
# installed on this machine) and, under Xvfb, the program is started from its menu entry, paints its first screen
# and writes its autostart entry pointing at the installed executable; chosen as the web browser, it opens a link
# and a local page the desktop hands it through a second launch; its autostart entry names the program in TryExec;
# `qel --version` and `qel --help` answer at once, with no display and beside the running instance, which they never
# reach. The package carries its copyright file in Debian's machine-readable format, naming every bundled component
# with its licence (the header-only libraries compiled into the program too) and giving every licence's text, its
# changelog and its manual page, which names every option the usage lists, and lintian finds no error and no
# warning in it; the menu entry and the metadata
# name every kind of file Qel opens, and the desktop offers Qel for a document. Under the usual umask, a file
# downloaded and its folder, a document saved in the office tab and what the package installer gets keep the
# user's modes.
set -euo pipefail
deb="$(realpath "${1:?uso: tests/pacote/deb.sh build/release/qel_<versão>_<arquitetura>.deb}")"
aqui="$(cd "$(dirname "$0")" && pwd)"
ID=br.qel.navegador
PROGRAMA=/usr/lib/qel
# The kinds of file Qel opens: local pages and the office's documents, spreadsheets and presentations.
TIPOS_ARQUIVO=(text/html application/xhtml+xml application/vnd.openxmlformats-officedocument.wordprocessingml.document
  application/vnd.openxmlformats-officedocument.spreadsheetml.sheet
  application/vnd.openxmlformats-officedocument.presentationml.presentation)

if [ -z "${QEL_DEB_RAIZ:-}" ]; then
  # ---- outside the namespace: the package file and its unpacked files ----
  source "$aqui/../integracao/comum.sh"
  TMP=$(mktemp -d)
  PIDS=()
  trap qel_limpar EXIT
  falha() { echo "FALHOU: $*" >&2; exit 1; }

  [ "$(head -c 21 "$deb" | od -An -c | tr -d ' \n')" = '!<arch>\ndebian-binary' ] ||
    falha "o pacote não começa como um .deb (o que a atualização confere)"
  [ "$(stat -c %s "$deb")" -ge 1000000 ] || falha "o pacote tem menos de 1.000.000 bytes: a atualização o recusaria"

  campo() { dpkg-deb -f "$deb" "$1"; }
  [ "$(campo Package)" = qel ] || falha "o pacote não se chama qel"
  depends=$(campo Depends)
  echo "Depends: $depends"
  grep -qE '(^|, )[^ ,]+-dev( |,|$)' <<<"$depends" && falha "Depends pede pacotes de compilação: $depends"
  for p in libwebkit2gtk-4.1-0 libgtk-3-0 libc6; do
    grep -qE "(^|, )$p( |,|$)" <<<"$depends" || falha "Depends não tem $p"
  done
  # Every dependency resolves from the system's package lists (a simulation: nothing is installed).
  apt-get -s -qq install "$deb" >"$TMP/apt.out" 2>&1 || { cat "$TMP/apt.out" >&2; falha "as dependências não se resolvem"; }
  echo "ok: o arquivo é o que a atualização aceita e as dependências são de execução"

  raiz="$TMP/raiz"
  dpkg-deb -x "$deb" "$raiz"
  for f in usr/bin/qel "${PROGRAMA#/}/qel" "${PROGRAMA#/}/onnx/libonnxruntime.so.1" "${PROGRAMA#/}/qel-extensao/libqel_extensao.so" \
    "${PROGRAMA#/}/voz/libparakeet.so" usr/share/applications/$ID.desktop usr/share/metainfo/$ID.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/$ID.svg; do
    [ -e "$raiz/$f" ] || falha "falta /$f no pacote"
  done
  compgen -G "$raiz${PROGRAMA}/llama/libllama*.so" >/dev/null || falha "falta a pasta llama/ no pacote"
  [ "$(readlink -f "$raiz/usr/bin/qel")" = "$raiz$PROGRAMA/qel" ] || falha "/usr/bin/qel não leva ao programa em $PROGRAMA"
  # Links are relative (inside /usr, as Debian has them) and resolve, once installed, to a file of the package or
  # to one of this system that a dependency installs.
  while IFS= read -r -d '' l; do
    alvo=$(readlink "$l")
    case "$alvo" in /*) falha "${l#"$raiz"} aponta para $alvo por um caminho absoluto" ;; esac
    instalado=$(realpath -s -m "$(dirname "${l#"$raiz"}")/$alvo")
    [ -e "$raiz$instalado" ] || [ -e "$instalado" ] || falha "${l#"$raiz"} aponta para $alvo, que não existe"
  done < <(find "$raiz" -type l -print0)
  # Nothing in the package still reaches into the build: no run path but the program's own folder.
  while IFS= read -r -d '' f; do
    if file -b "$f" | grep -q '^ELF'; then
      rp=$(readelf -d "$f" 2>/dev/null | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')
      [ -z "$rp" ] || [[ "$rp" =~ ^(\$ORIGIN[^:]*:?)+$ ]] || falha "${f#"$raiz"} procura bibliotecas em $rp"
      readelf -S "$f" | grep -q '\.debug_info' && falha "${f#"$raiz"} leva a informação de depuração"
    fi
  done < <(find "$raiz$PROGRAMA" -type f -print0)
  echo "ok: o programa e as pastas que ele carrega estão em $PROGRAMA, com /usr/bin/qel levando a ele"

  entrada="$raiz/usr/share/applications/$ID.desktop"
  meta="$raiz/usr/share/metainfo/$ID.metainfo.xml"
  desktop-file-validate "$entrada" || falha "a entrada do menu não valida"
  appstreamcli validate --no-net --pedantic "$meta" || falha "os metadados AppStream não validam"
  # Every kind of file Qel opens (pages, the office's documents, spreadsheets and presentations), in the menu entry
  # (the desktop's "Abrir com") and in the metadata (software centres); the links only in the entry.
  mimes=$(sed -n 's/^MimeType=//p' "$entrada")
  for m in x-scheme-handler/http x-scheme-handler/https "${TIPOS_ARQUIVO[@]}"; do
    grep -qF "$m;" <<<"$mimes" || falha "a entrada não declara $m"
  done
  for m in "${TIPOS_ARQUIVO[@]}"; do
    grep -qF "<mediatype>$m</mediatype>" "$meta" || falha "os metadados não declaram $m"
  done
  grep -qE '<project_license>[^<]+</project_license>' "$meta" || falha "os metadados não dizem a licença do projeto"
  grep -qE '^Categories=.*WebBrowser;' "$entrada" || falha "a entrada não está na categoria WebBrowser"
  for t in 16 22 24 32 48 64 128 256 512; do
    png="$raiz/usr/share/icons/hicolor/${t}x${t}/apps/$ID.png"
    [ "$(identify -format '%m %wx%h' "$png" 2>/dev/null)" = "PNG ${t}x${t}" ] || falha "o ícone de ${t}x${t} falta ou tem outro tamanho"
  done
  echo "ok: entrada do menu, metadados e ícones validam"

  # The copyright file: Debian's machine-readable format, a stanza for the ONNX Runtime library naming what is built
  # into it, one for every npm package of the office editors' bundles (the build's own list of them), and every
  # licence a stanza uses given with its text.
  copyright="$raiz/usr/share/doc/qel/copyright"
  [ -f "$copyright" ] || falha "falta /usr/share/doc/qel/copyright"
  python3 - "$copyright" "$(dirname "$deb")/frontend/office-pacotes/pacotes-componentes.txt" "$raiz" <<'PY' || falha "o arquivo de copyright não nomeia o que o pacote leva"
import re, sys
texto = open(sys.argv[1], encoding="utf-8").read()
estrofes = [e for e in texto.split("\n\n") if e.strip()]
assert estrofes[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"), estrofes[0][:80]
campos = lambda e: dict(re.findall(r"^([A-Za-z-]+): ?(.*(?:\n .*)*)", e, re.M))
arquivos = {}
textos = {}
for e in estrofes[1:]:
    c = campos(e)
    if "Files" in c:
        assert c.get("Copyright", "").strip() and c.get("License", "").strip(), e[:200]
        for f in c["Files"].split():
            arquivos[f] = c
    elif "License" in c:
        nome, _, corpo = c["License"].partition("\n")
        assert corpo.strip(), f"licença {nome} sem texto"
        textos[nome.strip()] = corpo
for c in arquivos.values():
    for lic in re.split(r"\s+(?:and|or)\s+", c["License"].split("\n")[0].strip()):
        assert lic in textos, f"a licença {lic} não tem texto"
onnx = [c for f, c in arquivos.items() if f.endswith("libonnxruntime.so.1")]
assert onnx, "sem a biblioteca do ONNX Runtime"
for dentro in ("curl", "mbedtls", "protobuf"):
    assert f"({dentro})" in onnx[0]["Copyright"], f"o ONNX Runtime não diz que leva {dentro}"
llama = [c for f, c in arquivos.items() if re.match(r"usr/lib/qel/llama/libllama.*\.so$", f)]
assert llama, "sem as bibliotecas do llama.cpp, pelo caminho instalado"
# The header-only libraries compiled into the program itself, each with its own stanza and licence.
for cabecalhos, licenca, dono in (("usr/include/asio/*", "BSL-1.0", "Kohlhoff"), ("usr/include/nlohmann/*", "Expat", "Niels Lohmann")):
    assert cabecalhos in arquivos, f"sem a estrofe de {cabecalhos}, compilado no programa"
    c = arquivos[cabecalhos]
    assert c["License"].split("\n")[0].strip() == licenca and dono in c["Copyright"], c
    assert "compiled into qel" in c.get("Comment", ""), c
assert "ggml authors" in llama[0]["Copyright"]
for pacote in ("node_modules/@fontsource/roboto/*", "node_modules/react-native-vector-icons/*", "node_modules/@mediapipe/hands/*",
               "node_modules/@browsermt/bergamot-translator/*", "node_modules/top-sites/*"):
    assert pacote in arquivos, f"sem {pacote}"
for linha in open(sys.argv[2], encoding="utf-8"):
    if linha.strip():
        assert linha.strip() + "/*" in arquivos, f"o pacote {linha.strip()} dos editores não está no copyright"
assert "*" in arquivos, "sem a estrofe do código da própria Qel"
# Every file the package installs that is not Qel's own is matched, by its installed path and Debian's rule (the last
# stanza whose pattern matches wins; * matches "/" too), by a stanza of its component, never only by "Files: *".
import fnmatch, os
ordem = []
for e in estrofes[1:]:
    c = campos(e)
    if "Files" in c:
        ordem.append((c["Files"].split(), c))
proprios = {"usr/lib/qel/qel", "usr/lib/qel/qel-extensao/libqel_extensao.so", "usr/lib/qel/voz/libparakeet.so"}
raiz_pacote = sys.argv[3]
sem_estrofe = []
for base, _, nomes in os.walk(os.path.join(raiz_pacote, "usr/lib/qel")):
    for nome in nomes:
        rel = os.path.relpath(os.path.join(base, nome), raiz_pacote)
        if rel in proprios or os.path.islink(os.path.join(base, nome)):
            continue
        padroes = [p for p, _ in ordem if any(fnmatch.fnmatchcase(rel, x) for x in p)]
        if not padroes or padroes[-1] == ["*"]:
            sem_estrofe.append(rel)
assert not sem_estrofe, f"só a estrofe da Qel (Files: *) cobre: {sem_estrofe}"
PY
  # The changelog: Debian's format, named as a native package keeps it, its newest entry this package's version.
  changelog=$(compgen -G "$raiz/usr/share/doc/qel/changelog*.gz" | head -1)
  [ "$changelog" = "$raiz/usr/share/doc/qel/changelog.gz" ] || falha "o changelog de um pacote nativo é changelog.gz, não ${changelog:-nenhum}"
  [ "$(gunzip -c "$changelog" | dpkg-parsechangelog -l - -S Version)" = "$(campo Version)" ] ||
    falha "o changelog não começa pela versão do pacote ($(campo Version))"
  # The manual page: there, in Portuguese, and man reads it without a warning.
  manual="$raiz/usr/share/man/man1/qel.1.gz"
  [ -f "$manual" ] || falha "falta o manual /usr/share/man/man1/qel.1.gz"
  avisos=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" 2>&1 >/dev/null)
  [ -z "$avisos" ] || falha "o manual tem avisos: $avisos"
  MANWIDTH=80 man -E UTF-8 -l "$manual" 2>/dev/null | grep -q "segundo-plano" || falha "o manual não descreve --segundo-plano"
  echo "ok: copyright com cada componente e cada texto de licença, changelog e manual"

  # --version and --help, from the unpacked program, with no display at all: they answer and end at once.
  versao=$(env -u DISPLAY timeout 20 "$raiz$PROGRAMA/qel" --version) || falha "qel --version saiu com erro"
  [ "$versao" = "qel $(campo Version)" ] || falha "qel --version escreveu '$versao', não 'qel $(campo Version)'"
  env -u DISPLAY timeout 20 "$raiz$PROGRAMA/qel" --help >"$TMP/ajuda.out" || falha "qel --help saiu com erro"
  grep -q "^Uso: qel" "$TMP/ajuda.out" || falha "qel --help não mostra o uso: $(head -3 "$TMP/ajuda.out")"
  # The usage's options are the manual page's.
  opcoes() { grep -oE -- '(^|[^-[:alnum:]])--[a-z][a-z-]*[a-z]' | grep -oE -- '--[a-z-]+' | sort -u; }
  [ "$(opcoes <"$TMP/ajuda.out")" = "$(gunzip -c "$manual" | sed 's/\\-/-/g' | opcoes)" ] ||
    falha "qel --help e o manual não listam as mesmas opções: $(opcoes <"$TMP/ajuda.out" | tr '\n' ' ')/ $(gunzip -c "$manual" | sed 's/\\-/-/g' | opcoes | tr '\n' ' ')"
  echo "ok: qel --version diz $versao e qel --help o uso com as opções do manual, sem tela"

  # lintian, as Debian's archive runs it: no error and no warning (the overrides say why each one they take is
  # about the inside of a prebuilt library).
  lintian --fail-on error,warning "$deb" >"$TMP/lintian.out" 2>&1 || { cat "$TMP/lintian.out" >&2; falha "o lintian achou problemas"; }
  sed 's/^/  lintian: /' "$TMP/lintian.out" | grep -v 'root privileges' || true
  echo "ok: o lintian não acha erro nem aviso"

  # ---- the unpacked files over /usr, for this process tree alone ----
  if [ "$(id -u)" -eq 0 ]; then ns=(unshare --mount --propagation private); else ns=(unshare --map-root-user --mount --propagation private); fi
  set +e
  QEL_DEB_RAIZ="$raiz" QEL_DEB_CAPTURAS="$(dirname "$deb")/capturas" "${ns[@]}" bash "$0" "$deb"
  rc=$?
  set -e
  [ "$rc" -eq 0 ] || falha "o programa instalado não passou (código $rc)"
  echo "ok: tudo certo"
  exit 0
fi

# ---- inside the namespace ----
if [ -z "${QEL_DEB_MONTADO:-}" ]; then
  for d in bin lib share; do
    mount -t overlay overlay -o "lowerdir=$QEL_DEB_RAIZ/usr/$d:/usr/$d" "/usr/$d" ||
      { echo "FALHOU: não consegui pôr o pacote sobre /usr/$d num espaço de montagem próprio" >&2; exit 1; }
  done
  export QEL_DEB_MONTADO=1
  exec xvfb-run -a -s "-screen 0 1280x800x24 -r" bash "$0" "$@"
fi

source "$aqui/../integracao/comum.sh"
# The usual umask of a desktop session: what Qel makes for the user follows it.
umask 022
TMP=$(mktemp -d)
mkdir -m 700 "$TMP/run"
export XDG_DATA_HOME="$TMP/dados" XDG_RUNTIME_DIR="$TMP/run" QEL_TESTE_LOG="$TMP/teste.log"
export XDG_CONFIG_HOME="$TMP/config" HOME="$TMP/casa"
export QEL_SEM_RADAR=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
: >"$TMP/sementes.txt"
export QEL_TESTE_SEMENTES="$TMP/sementes.txt"
unset LOCALAPPDATA
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
# A download folder Qel has to make.
BAIXADOS="$HOME/Baixados"
echo "XDG_DOWNLOAD_DIR=\"$BAIXADOS\"" >"$XDG_CONFIG_HOME/user-dirs.dirs"
CAPTURAS="$QEL_DEB_CAPTURAS"
mkdir -p "$CAPTURAS"
PIDS=()
trap 'rc=$?; [ "$rc" -ne 0 ] && for f in "$TMP"/*.out; do [ -s "$f" ] && sed "s/^/  $(basename "$f"): /" "$f" | tail -20 >&2; done; qel_limpar' EXIT

# The product site, a local fake over TLS, offers version 9.9.9: this very package, with its digest and size.
mkdir -p "$TMP/produto"
cp "$deb" "$TMP/produto/qel_9.9.9_amd64.deb"
printf '{"versao":"9.9.9","url":"https://qel.com.br/qel_9.9.9_amd64.deb","sha256":"%s","tamanho":%s}\n' \
  "$(sha256sum "$deb" | cut -d' ' -f1)" "$(stat -c %s "$deb")" >"$TMP/produto/desktop-version.json"
python3 -u "$aqui/../falsos/site_tls.py" "$TMP/produto" >"$TMP/produto.porta" 2>"$TMP/produto.pedidos" &
PIDS+=($!)
porta_produto=$(porta_de "$TMP/produto.porta") || falha "o site falso do produto não começou"
export QEL_TESTE_CONECTAR="qel.com.br:443=127.0.0.1:$porta_produto" QEL_TESTE_CA="$aqui/../falsos/tls-sites/ca.pem"
printf '{"*": "http://127.0.0.1:9", "site_produto": "https://qel.com.br"}\n' >"$TMP/enderecos.json"
export QEL_TESTE_ENDERECOS="$TMP/enderecos.json"
# The desktop's package installer, a stand-in that keeps what it was handed.
# It copies under another name and renames, so the copy is whole once it shows.
printf '#!/bin/sh\numask >"%s/instalador.umask"\nprintf "%%s" "$1" >"%s/instalador.caminho"\ncp "$1" "%s/instalador.parcial" && mv "%s/instalador.parcial" "%s/instalador.deb"\n' \
  "$TMP" "$TMP" "$TMP" "$TMP" "$TMP" >"$TMP/instalador"
chmod +x "$TMP/instalador"
printf '[Desktop Entry]\nType=Application\nName=Instalador\nExec=%s/instalador %%f\nMimeType=application/vnd.debian.binary-package;\n' \
  "$TMP" >"$XDG_DATA_HOME/applications/instalador-falso.desktop"
xdg-mime default instalador-falso.desktop application/vnd.debian.binary-package

# qel_da_janela: waits for the main window of a new instance and sets $janela and $pid (kept for the clean-up).
qel_da_janela() {
  esperar 'janela=$(xdotool search --onlyvisible --name "^Qel$" 2>/dev/null | head -n1); [ -n "$janela" ]' 90 ||
    falha "a janela da Qel não apareceu"
  pid=$(xdotool getwindowpid "$janela")
  PIDS+=("$pid")
  [ "$(readlink "/proc/$pid/exe")" = "$PROGRAMA/qel" ] || falha "o programa que rodou foi $(readlink "/proc/$pid/exe")"
  eval "$(xdotool getwindowgeometry --shell "$janela")"
}

# Started from its menu entry, as the desktop's menu does.
gio launch /usr/share/applications/$ID.desktop >"$TMP/menu.out" 2>&1 || falha "a entrada do menu não abriu o programa"
qel_da_janela
esperar_log "pagina: carregou" 90 || falha "a página não carregou"
pintada() { import -window root -crop 900x620+0+0 "$TMP/tela.png" && [ "$(identify -format %k "$TMP/tela.png")" -gt 16 ]; }
esperar pintada 30 || falha "a primeira tela não foi pintada"
capturar pacote-primeira-pintura
echo "ok: aberta pela entrada do menu, a Qel pintou a primeira tela"

autoinicio="$XDG_CONFIG_HOME/autostart/$ID.desktop"
esperar "[ -f '$autoinicio' ]" 30 || falha "a cópia instalada não escreveu a entrada de início automático"
exec_auto=$(sed -n 's/^Exec=//p' "$autoinicio")
[ "$exec_auto" = "\"$PROGRAMA/qel\" --segundo-plano" ] || falha "o início automático roda $exec_auto"
# After apt-get remove the session skips the entry: its TryExec is gone.
[ "$(sed -n 's/^TryExec=//p' "$autoinicio")" = "$PROGRAMA/qel" ] || falha "o início automático não tem TryExec=$PROGRAMA/qel: $(cat "$autoinicio")"
desktop-file-validate "$autoinicio" || falha "a entrada de início automático não valida"
echo "ok: o início automático aponta para o programa instalado, também no TryExec: $exec_auto"

# Beside the running instance, --version and --help answer without reaching it: no qel-mostrada, no window.
mostradas=$(grep -c 'pagina: qel-mostrada' "$QEL_TESTE_LOG" || true)
janelas=$(xdotool search --name '^Qel$' | wc -l)
[ "$(timeout 20 /usr/bin/qel --version)" = "qel $(dpkg-deb -f "$deb" Version)" ] || falha "qel --version, com a Qel aberta, não disse a versão"
timeout 20 /usr/bin/qel --help | grep -q "^Uso: qel" || falha "qel --help, com a Qel aberta, não mostrou o uso"
sleep 0.5  # a call that reached the open Qel shows in its log a moment later; that none did gives no sign
[ "$(grep -c 'pagina: qel-mostrada' "$QEL_TESTE_LOG" || true)" = "$mostradas" ] || falha "--version ou --help chegou à Qel aberta"
[ "$(xdotool search --name '^Qel$' | wc -l)" = "$janelas" ] || falha "--version ou --help abriu uma janela"
echo "ok: --version e --help responderam sem chegar à Qel aberta"

# The update: the card offers 9.9.9; "Atualizar agora" downloads the package, checks it, and hands it to the
# desktop's installer, and Qel closes. The button is the one wide patch of the accent green in the lower right of
# the window (the card's corner): the rows with many green pixels.
esperar 'grep -q "^GET /desktop-version.json" "$TMP/produto.pedidos"' 30 || falha "a Qel não procurou atualização"
botao() {
  local x0=$((X + WIDTH * 3 / 5)) y0=$((Y + HEIGHT * 3 / 5))
  import -window root -crop "$((WIDTH * 2 / 5))x$((HEIGHT * 2 / 5))+$x0+$y0" +repage -depth 8 txt:- 2>/dev/null |
    awk -F'[^0-9]+' -v x0="$x0" -v y0="$y0" 'NR > 1 && $4 > 110 && $3 < 80 && $5 < 80 { n[$2]++; sx[$2] += $1 }
      END { for (y in n) if (n[y] > 50) { ty += y; tx += sx[y] / n[y]; k++ } if (k) printf "%d %d\n", x0 + tx / k, y0 + ty / k }'
}
esperar '[ -n "$(botao)" ]' 30 || { capturar pacote-atualizacao-falhou; falha "o cartão de atualização não apareceu"; }
capturar pacote-atualizacao
read -r bx by <<<"$(botao)"
xdotool mousemove --sync "$bx" "$by" click 1
esperar "[ -s '$TMP/instalador.deb' ]" 120 || falha "o instalador do sistema não recebeu o pacote"
cmp -s "$TMP/instalador.deb" "$deb" || falha "o instalador recebeu outra coisa, não o pacote"
[[ "$(cat "$TMP/instalador.caminho")" == "$XDG_DATA_HOME"/*/atualizacao/Qel-9.9.9.deb ]] ||
  falha "o pacote entregue foi $(cat "$TMP/instalador.caminho")"
esperar "! kill -0 $pid 2>/dev/null" 30 || falha "a Qel não fechou depois de entregar o pacote"
echo "ok: a atualização baixou este pacote, conferiu e o entregou ao instalador do sistema, e a Qel fechou"
# regression: a program Qel starts inherited the umask 077 it set on itself
[ "$(cat "$TMP/instalador.umask")" = 0022 ] || falha "o instalador rodou com a umask $(cat "$TMP/instalador.umask"), não com a do usuário"
echo "ok: o instalador que a Qel abriu herdou a umask do usuário"

# Chosen as the web browser, it gets the desktop's links and local pages: the first starts it, the second reaches
# the running instance.
xdg-settings set default-web-browser $ID.desktop
[ "$(xdg-settings check default-web-browser $ID.desktop)" = yes ] || falha "a Qel não ficou como navegador padrão"
gio mime text/html $ID.desktop >/dev/null
mkdir -p "$TMP/site" "$TMP/local"
# Each page is one colour, painted on a canvas (the sites' recolouring leaves pictures alone), so a pixel of the
# stage tells which one is shown.
pagina_de_cor() {
  printf '<!doctype html><title>%s</title><body style="margin:0"><canvas id="c" style="position:fixed;left:0;top:0;width:100vw;height:100vh"></canvas>' "$1"
  printf "<script>const c = document.getElementById('c'); c.width = c.height = 8; const g = c.getContext('2d'); g.fillStyle = '#%s'; g.fillRect(0, 0, 8, 8);</script>\n" "$2"
}
pagina_de_cor site 3366cc >"$TMP/site/pagina.html"
pagina_de_cor local cc6633 >"$TMP/local/página local.html"
servir_fixtures "$TMP/site"
no_palco() { pixel $((X + WIDTH / 2)) $((Y + HEIGHT / 2)); }
abrir_pelo_desktop() {  # ALVO ENDEREÇO COR CAPTURA [nova: no Qel running yet]
  local rotulo
  marco
  gio open "$1" >"$TMP/abrir.out" 2>&1 || falha "o desktop não abriu $1 com a Qel"
  if [ "${5:-}" = nova ]; then qel_da_janela; fi
  esperar_depois "criar: pedido ($2)" 90 || falha "a Qel não abriu uma aba para $2"
  rotulo=$(grep -F "criar: pedido ($2)" "$QEL_TESTE_LOG" | tail -1 | cut -d' ' -f1)
  esperar_depois "$rotulo DOM pronto" 60 || falha "a aba de $2 não carregou"
  esperar "[ \"\$(no_palco)\" = $3 ]" 30 || { capturar "$4-falhou"; falha "a aba de $2 não apareceu (o palco está $(no_palco))"; }
  capturar "$4"
}
abrir_pelo_desktop "http://127.0.0.1:$porta/pagina.html" "http://127.0.0.1:$porta/pagina.html" 3366cc pacote-link nova
echo "ok: um link aberto pelo desktop abriu a Qel numa aba dele"
abrir_pelo_desktop "$TMP/local/página local.html" "file://$(realpath "$TMP/local")/p%C3%A1gina%20local.html" cc6633 pacote-pagina-local
echo "ok: uma página local aberta pelo desktop chegou à Qel aberta e virou uma aba"
# Each hand-over opened once: the queue gives an address to the page a single time.
[ "$(grep -cF "criar: pedido (http://127.0.0.1:$porta/pagina.html)" "$QEL_TESTE_LOG")" -eq 1 ] || falha "o link abriu mais de uma aba"

# A file the site links to downloads into the download folder Qel makes: both with the user's modes.
head -c 4096 /dev/urandom >"$TMP/site/dados.bin"
marco
gio open "http://127.0.0.1:$porta/dados.bin" >"$TMP/abrir.out" 2>&1 || falha "o desktop não abriu o link do arquivo com a Qel"
esperar "[ -f '$BAIXADOS/dados.bin' ] && cmp -s '$BAIXADOS/dados.bin' '$TMP/site/dados.bin'" 60 || falha "o arquivo não baixou em $BAIXADOS"
[ "$(stat -c %a "$BAIXADOS/dados.bin")" = 644 ] || falha "o arquivo baixado tem o modo $(stat -c %a "$BAIXADOS/dados.bin"), não 644"
[ "$(stat -c %a "$BAIXADOS")" = 755 ] || falha "a pasta de downloads tem o modo $(stat -c %a "$BAIXADOS"), não 755"
echo "ok: o arquivo baixado e a pasta de downloads têm os modos da umask do usuário"

# The desktop offers Qel for a document (the menu entry's MIME types), and a document it opens with Qel reaches the
# office tab; saved there, it keeps its mode.
# dpkg's trigger indexes the menu entries by MIME type (update-desktop-database) when the package is installed;
# here the index of this package's entry is made in a folder of the test's own, put before the system's.
mkdir -p "$TMP/indice/applications"
cp "/usr/share/applications/$ID.desktop" "$TMP/indice/applications/"
update-desktop-database "$TMP/indice/applications"
for m in "${TIPOS_ARQUIVO[@]}"; do
  oferta=$(XDG_DATA_DIRS="$TMP/indice:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" gio mime "$m" 2>&1 || true)
  # Among the applications registered for the type, which the file manager's "Abrir com" lists.
  sed -n '/^Registered applications:/,/^[^\t]/p' <<<"$oferta" | grep -qF "$ID.desktop" ||
    falha "o desktop não oferece a Qel para $m: $(tr '\n' ' ' <<<"$oferta")"
done
mkdir -p "$TMP/docs"
documento="$TMP/docs/Relatório.docx"
python3 "$aqui/../falsos/docx_minimo.py" "$documento" '<w:b/>' '<w:p><w:r><w:t>Relatório do pacote</w:t></w:r></w:p>'
chmod 0644 "$documento"
antes=$(sha256sum "$documento" | cut -d' ' -f1)
gio mime application/vnd.openxmlformats-officedocument.wordprocessingml.document $ID.desktop >/dev/null
codificado=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-_.!~*()\x27"))' "$(realpath "$documento")")
marco
gio open "$documento" >"$TMP/abrir.out" 2>&1 || falha "o desktop não abriu o documento com a Qel"
esperar_depois "criar: pedido (qel://app/office/index.html?tipo=doc&arquivo=$codificado)" 60 ||
  { capturar pacote-documento-falhou; falha "o documento aberto pelo desktop não chegou à aba do office"; }
esperar_depois "\"op\":\"ler\",\"caminho\":\"$(realpath "$documento")\"" 60 || falha "a aba do office não leu o documento"
rotulo=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "\"op\":\"ler\",\"caminho\":\"$(realpath "$documento")\"" | head -1 |
  sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) mensagem.*/\1/p')
esperar_sinal "$rotulo" "marca pronto sim" 60 || { capturar pacote-documento-falhou; falha "o editor não ficou pronto com o documento"; }
capturar_quieta pacote-documento
echo "ok: o desktop oferece a Qel para os tipos de arquivo que ela abre, e um documento aberto por ele chega ao office"
clicar_na_aba "$rotulo" $((X + 500)) $((Y + 420))
# A save with nothing changed writes nothing: a word typed first gives the save something to write.
xdotool type --delay 40 "Novo "
esperar_sinal "$rotulo" "marca alterado sim" 30 || falha "o que se digitou não chegou ao documento"
xdotool key --clearmodifiers ctrl+s
esperar "[ \"\$(sha256sum '$documento' | cut -d' ' -f1)\" != $antes ]" 60 || falha "Ctrl+S não gravou o documento"
unzip -p "$documento" word/document.xml | grep -q "Novo" || falha "o documento gravado não tem o que se digitou"
[ "$(stat -c %a "$documento")" = 644 ] || falha "o documento salvo tem o modo $(stat -c %a "$documento"), não o 644 que tinha"
echo "ok: o documento salvo guardou o modo 644"
