#!/usr/bin/env bash
# Office packages as people bring them, in the real app (WebKitGTK), one app start, each file opened by a launch of
# its own: real files of the three kinds from tests/office-reais whose every XML part begins with a UTF-8
# byte-order mark (legal XML, which some writers put; the real Word and Excel files carry some already), and a deck
# without the list of its parts' types.
# - With the marks, each file opens by the editor's own reader (the Word file never through the whole-file fallback,
#   whose band says it drops "tudo o que não for texto, tabela ou imagem"); Ctrl+S with nothing changed says "Tudo
#   salvo" and writes nothing (the file keeps its bytes and its time, and no "(original)" copy is made); after a word
#   typed into the Word file (which has text boxes, so its band promises the original beside it), Ctrl+S writes only
#   word/document.xml (with its mark; in the paragraph typed into, every run that was there with its properties as
#   they were, the word with those of the run before it), keeps the original beside it, and Ctrl+S again writes
#   nothing more.
# - The deck without the list is refused with the same sentence as the other kinds, and Ctrl+S never writes over it.
# - A Word file whose body is damaged XML gets a Portuguese sentence that names the part (the XML library's text only
#   in the log).
# Screenshots of each file opened.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

: >"$QEL_TESTE_LOG"
pasta_de_downloads
REAIS="$QEL_FONTE/tests/office-reais/arquivos"
mkdir -p "$TMP/docs"
# com_marca ORIGEM DESTINO: a copy of ORIGEM whose every XML part (.xml and .rels) begins with the mark, the other
# parts and the order as they were.
com_marca() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as b:
    for i in a.infolist():
        dados = a.read(i)
        if i.filename.endswith(('.xml', '.rels')) and not dados.startswith(b'\xef\xbb\xbf'):
            dados = b'\xef\xbb\xbf' + dados
        b.writestr(i, dados)
PY
}
DOC="$TMP/docs/Relatório com marcas.docx"
PLANILHA="$TMP/docs/Planilha com marcas.xlsx"
DECK="$TMP/docs/Aula com marcas.pptx"
com_marca "$REAIS/oxsdk--Document.docx" "$DOC"
com_marca "$REAIS/oxsdk--Comments.xlsx" "$PLANILHA"
com_marca "$REAIS/poi--sample.pptx" "$DECK"
SEM_TIPOS="$TMP/docs/Aula sem tipos.pptx"
python3 - "$REAIS/poi--sample.pptx" "$SEM_TIPOS" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as b:
    for i in a.infolist():
        if i.filename != '[Content_Types].xml':
            b.writestr(i, a.read(i))
PY
# A Word file whose body begins with a stray "</" and a blank, which neither reader takes.
DANIFICADO="$TMP/docs/Corpo danificado.docx"
python3 - "$REAIS/poi--sample.docx" "$DANIFICADO" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as b:
    for i in a.infolist():
        dados = a.read(i)
        b.writestr(i, b'</ ' + dados if i.filename == 'word/document.xml' else dados)
PY
chmod 644 "$TMP/docs"/*
cp "$DOC" "$TMP/doc-antes.docx"

estado() { echo "$(sha256sum "$1" | cut -d' ' -f1) $(stat -c %Y "$1")"; }
gravacoes() { grep -F "$ROTULO mensagem: qel-office:" "$QEL_TESTE_LOG" | grep -cF '"op":"gravar"' || true; }
# The tab's text as the shell logs it (cut at 300 characters) and as the page sends it whole.
linhas_da_aba() { grep -F -e "office: aba $ROTULO " -e "$ROTULO mensagem: qel-texto:" "$QEL_TESTE_LOG" || true; }

# abrir ARQUIVO: opens ARQUIVO in a new office tab (the first time by starting the app, then by a second launch) and
# waits until the page says it is ready with it (or could not open it); sets ROTULO, CANONICO and PRONTO.
abrir() {
  CANONICO=$(realpath "$1")
  marco
  "$QEL" "$1" >>"$TMP/qel.out" 2>&1 &
  PIDS+=($!)
  esperar_depois "criar: pedido (qel://app/office/index.html?tipo=" 90 || falha "$(basename "$1"): não abriu uma aba do office"
  ROTULO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "criar: pedido (qel://app/office/index.html?tipo=" | head -1 \
    | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
  [ -n "$ROTULO" ] || falha "$(basename "$1"): sem o rótulo da aba"
  esperar "sinal_no_log '$ROTULO' 'marca pronto sim' 0 || sinal_no_log '$ROTULO' 'marca pronto erro' 0" 120 \
    || { capturar office_pacotes_falhou; falha "$(basename "$1"): a página não disse se abriu o arquivo"; }
  PRONTO=$(ultima_marca "$ROTULO" pronto)
  # The tab's whole text as the shell reads it next (once a second), with what the page showed on opening.
  marco
  esperar_depois "$ROTULO mensagem: qel-texto:" 30 || falha "$(basename "$1"): a Qel não leu o texto da aba"
  TEXTO=$(tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "$ROTULO mensagem: qel-texto:" | head -1)
  janela_principal
}

# salvar_sem_mudar NOME: Ctrl+S in the tab (a click on the office bar gives it the keyboard); the page says nothing
# changed and asks to write nothing, and the file keeps its bytes and its time.
salvar_sem_mudar() {
  local antes
  antes=$(estado "$CANONICO")
  local n
  n=$(gravacoes)
  clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
  marco
  xdotool key --clearmodifiers ctrl+s
  esperar_sinal_depois "$ROTULO" "marca aviso Tudo salvo: $1 não mudou" 60 || { capturar office_pacotes_falhou; falha "$1: Ctrl+S sem mudança não disse \"Tudo salvo\""; }
  [ "$(gravacoes)" = "$n" ] || falha "$1: Ctrl+S sem mudança pediu para gravar"
  [ "$(estado "$CANONICO")" = "$antes" ] || falha "$1: o arquivo sem mudança mudou no disco"
  [ "$(ultima_marca "$ROTULO" alterado)" != sim ] || falha "$1: depois do Ctrl+S a página ainda diz que há alterações não salvas"
}

# The three kinds with the marks: opened by the editors' own readers, saved without a change.
for ARQUIVO in "$DOC" "$PLANILHA" "$DECK"; do
  NOME=$(basename "$ARQUIVO")
  abrir "$ARQUIVO"
  [ "$PRONTO" = sim ] || { capturar office_pacotes_falhou; falha "$NOME: não abriu: $(linhas_da_aba | tail -1)"; }
  grep -qF "tudo o que não for texto, tabela ou imagem" <<<"$TEXTO" && falha "$NOME: abriu pelo leitor de reserva, que perde o resto do arquivo"
  capturar_quieta "office_pacotes_marcas_${NOME##*.}"
  salvar_sem_mudar "$NOME"
  ls "$TMP/docs" | grep -qF "(original)" && falha "$NOME: um salvamento sem mudança guardou o original ao lado"
  echo "ok: $NOME, com a marca de ordem de bytes em toda parte, abriu pelo leitor do editor, e Ctrl+S sem mudança não gravou nada"
done

# The Word file again, a word typed at its end: only the body part changes (keeping its mark), and the first save
# that changes the file keeps the original beside it; a save after it, with nothing new, writes nothing.
NOME=$(basename "$DOC")
abrir "$DOC"
[ "$PRONTO" = sim ] || falha "$NOME: não abriu de novo"
grep -qF "o original fica guardado ao lado" <<<"$TEXTO" || falha "$NOME: a faixa não diz que o original fica guardado ao lado"
# Typed into once the editor has laid the pages out (the band in the corner says it while it does).
esperar "paginas_montadas '$ROTULO'" 120 || falha "$NOME: as páginas não terminaram de ser montadas"
clicar_na_aba "$ROTULO" $((X + 500)) $((Y + 420))
xdotool key --clearmodifiers ctrl+End
xdotool type --delay 60 ' Qelmarca'
esperar_sinal "$ROTULO" "marca alterado sim" 30 || falha "$NOME: a palavra não mudou o documento"
dormir 0.5  # the editor takes typed text in turns of its own, and gives no sign of having taken the last key
ANTES=$(sha256sum "$DOC" | cut -d' ' -f1)
# Ctrl+S where the keys went: a click elsewhere could be taken before the last keys.
xdotool key --clearmodifiers ctrl+s
esperar "[ \"\$(sha256sum '$DOC' | cut -d' ' -f1)\" != $ANTES ]" 60 || { capturar office_pacotes_falhou; falha "$NOME: Ctrl+S com a palavra não gravou"; }
esperar_sinal "$ROTULO" "marca salvo 1" 60 || falha "$NOME: a página não disse que salvou"
ORIGINAL="$TMP/docs/Relatório com marcas (original).docx"
[ -f "$ORIGINAL" ] || falha "$NOME: o primeiro salvamento que mudou o arquivo não guardou o original ao lado"
cmp -s "$ORIGINAL" "$TMP/doc-antes.docx" || falha "$NOME: o original guardado não é o arquivo de antes"
python3 - "$TMP/doc-antes.docx" "$DOC" <<'PY' || falha "$NOME: o salvamento com a palavra não é o arquivo com só o corpo mudado"
import re, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2]) as b:
    assert a.namelist() == b.namelist(), (a.namelist(), b.namelist())
    mudadas = [n for n in a.namelist() if a.read(n) != b.read(n)]
    assert mudadas == ['word/document.xml'], mudadas
    corpo = b.read('word/document.xml')
    assert corpo.startswith(b'\xef\xbb\xbf<?xml'), corpo[:20]
    texto = ''.join(re.findall(r'<w:t(?: [^>]*)?>([^<]*)</w:t>', corpo.decode('utf-8')))
    assert 'Qelmarca' in texto, 'sem a palavra digitada'
    # The paragraph typed into: each character that was there with its run's very properties; the typed ones with
    # those of the run before them.
    def formato(p):
        r = []
        for corrida in re.findall(r'<w:r(?:\s[^>]*)?>(?:(?!</w:r>).)*</w:r>', p, re.S):
            rPr = re.match(r'<w:r(?:\s[^>]*)?>(<w:rPr(?:/>|>.*?</w:rPr>))?', corrida, re.S).group(1) or ''
            for t in re.findall(r'<w:t(?:\s[^>]*)?>([^<]*)</w:t>|<w:tab/>', corrida):
                r += [(c, rPr) for c in (t if t else '\t')]
        return r
    paragrafos = lambda x: re.findall(r'<w:p[ >](?:(?!</w:p>).)*</w:p>', x.decode('utf-8'), re.S)
    depois = next(formato(p) for p in paragrafos(corpo) if 'Qelmarca' in p)
    texto = ''.join(c for c, _ in depois)
    em = texto.index(' Qelmarca')
    sem = depois[:em] + depois[em + 9:]
    antes = next(formato(p) for p in paragrafos(a.read('word/document.xml')) if ''.join(c for c, _ in formato(p)) == ''.join(c for c, _ in sem))
    assert sem == antes, 'um trecho que ninguém tocou mudou de propriedades'
    assert all(f == (antes[em - 1][1] if em else antes[0][1]) for _, f in depois[em:em + 9]), depois[em:em + 9]
PY
salvar_sem_mudar "$NOME"
[ "$(gravacoes)" = 1 ] || falha "$NOME: gravou $(gravacoes) vezes"
[ "$(ls "$TMP/docs" | grep -cF '(original)')" = 1 ] || falha "$NOME: mais de um original ao lado: $(ls "$TMP/docs")"
echo "ok: $NOME com uma palavra: só o corpo mudou, com a sua marca; o original ficou ao lado, e Ctrl+S de novo não gravou nada"

# The deck without the list of its parts' types: refused with the sentence of the other kinds, never written over.
NOME=$(basename "$SEM_TIPOS")
ANTES=$(estado "$SEM_TIPOS")
abrir "$SEM_TIPOS"
[ "$PRONTO" = erro ] || falha "$NOME: abriu como se estivesse inteiro"
esperar "linhas_da_aba | grep -qF 'O arquivo está danificado: falta a lista de tipos das partes do pacote.'" 30 \
  || { capturar office_pacotes_falhou; falha "$NOME: a aba não disse que falta a lista de tipos: $(linhas_da_aba | tail -1)"; }
capturar_quieta office_pacotes_sem_tipos
clicar_na_aba "$ROTULO" $((X + 320)) $((Y + 84))
xdotool key --clearmodifiers ctrl+s
esperar "ls '$BAIXADOS' | grep -q ." 30 || falha "$NOME: Ctrl+S não salvou o editor vazio em outro lugar"
[ "$(gravacoes)" = 0 ] || falha "$NOME: Ctrl+S pediu para gravar por cima do arquivo"
[ "$(estado "$SEM_TIPOS")" = "$ANTES" ] || falha "$NOME: o arquivo mudou"
echo "ok: $NOME foi recusado com \"falta a lista de tipos das partes do pacote\" e ficou como estava"

# The damaged body: a sentence that names the part, in Portuguese; the XML library's English only in the log.
NOME=$(basename "$DANIFICADO")
ANTES=$(estado "$DANIFICADO")
abrir "$DANIFICADO"
[ "$PRONTO" = erro ] || falha "$NOME: abriu como se estivesse inteiro"
esperar "linhas_da_aba | grep -qF 'O arquivo está danificado: a parte word/document.xml está danificada e não dá para ler.'" 30 \
  || { capturar office_pacotes_falhou; falha "$NOME: a aba não disse qual parte está danificada: $(linhas_da_aba | tail -1)"; }
linhas_da_aba | grep -qiE "xmldom|error|�" && falha "$NOME: a aba mostrou o texto da biblioteca: $(linhas_da_aba | tail -1)"
capturar_quieta office_pacotes_danificado
[ "$(gravacoes)" = 0 ] && [ "$(estado "$DANIFICADO")" = "$ANTES" ] || falha "$NOME: o arquivo mudou"
echo "ok: $NOME: a aba disse que a parte word/document.xml está danificada, sem o texto da biblioteca"

grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: os pacotes abriram, e só o que mudou foi gravado"
