#!/usr/bin/env bash
# A spreadsheet in the real app (WebKitGTK) beside a site tab: shown again after a switch, the sheet is drawn
# without a click; put to sleep and woken, it shows the file's name at once and the keys typed while it opens reach
# no cell; a value typed then: the page says it holds unsaved changes, and out of sight the tab stays awake (a sleep
# would end the page and the changes); Ctrl+S: the formula that reads it is computed (by the editor's worker), the
# status line says "Salvando…" until the file is on disk, the page then says it holds nothing unsaved, and out of
# sight the tab sleeps again. Screenshots of each step.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

mkdir -p "$TMP/docs"
ARQUIVO="$TMP/docs/Lançamentos.xlsx"
LINHAS=20000
# A header row in green, then rows of a text, a number (C) and a formula that doubles it (D), written by the editor's
# own writer: large enough that a save takes a moment.
(cd "${QEL_FONTE:?defina QEL_FONTE}" && node --input-type=module -e "
import JSZip from 'jszip';
import { writeFileSync } from 'node:fs';
import { gravarXlsx } from './frontend/office/planilha/xlsx-gravar.js';
const linhas = Number(process.argv[2]);
const cellData = { 0: { 0: { v: 'Lançamento', t: 1, s: 'cab' }, 1: { v: 'Obs', t: 1, s: 'cab' }, 2: { v: 'Valor', t: 1, s: 'cab' }, 3: { v: 'Dobro', t: 1, s: 'cab' } } };
for (let i = 1; i <= linhas; i++) cellData[i] = { 0: { v: 'item ' + i, t: 1 }, 2: { v: i % 100, t: 2 }, 3: { f: '=C' + (i + 1) + '*2', v: (i % 100) * 2, t: 2 } };
const dados = { id: 'wb', name: 'Planilha', sheetOrder: ['s1'], styles: { cab: { bl: 1, bg: { rgb: '#E8F3E8' } } },
  sheets: { s1: { id: 's1', name: 'Lançamentos', columnData: { 0: { w: 120 } }, cellData } } };
writeFileSync(process.argv[1], await gravarXlsx(JSZip, dados, [], { corHex: (c) => c }));
" "$ARQUIVO" "$LINHAS")
ORIGINAL=$(sha256sum "$ARQUIVO" | cut -d' ' -f1)
cp "$ARQUIVO" "$TMP/original.xlsx"

servir_fixtures
SITE="http://127.0.0.1:$porta/aba-a.html"
export QEL_TESTE_URL="$SITE"
export QEL_SEM_COR=1
abrir_na_aba_office "$ARQUIVO" 1
janela_principal
# The sheet is drawn: the header's green in A1, right of its text.
desenhada() { [ "$(pixel $((X + 230)) $((Y + 256)))" = e8f3e8 ]; }
# The site tab opens after the file's (the test mode opens it a moment later) and is shown: the sheet's tab is
# chosen on the tab strip, never by a click on the sheet.
esperar_log "tela: abrirSite $SITE" 60 || falha "a aba do site não abriu"
esperar_log "barra: aba 2 " 30 || falha "a faixa não disse onde estão as abas"
clicar_em "barra: aba 1"
esperar desenhada 90 || { capturar office_planilha_abas_falhou; falha "a planilha não apareceu"; }
capturar office_planilha_abas_aberta
for volta in 1 2 3; do
  clicar_em "barra: aba 2"
  esperar '[ "$(pixel 500 400)" = 22aa66 ]' 20 || { capturar office_planilha_abas_site_falhou; falha "o site não apareceu (volta $volta)"; }
  clicar_em "barra: aba 1"
  esperar desenhada 20 || { capturar office_planilha_abas_voltou_falhou; falha "de volta à aba, a planilha não foi desenhada sem um clique (volta $volta)"; }
done
capturar office_planilha_abas_voltou
echo "ok: de volta à aba da planilha, ela aparece desenhada sem um clique (3 de 3)"

# Out of sight the sheet's tab goes to sleep (its page is ended); shown again it wakes and its page starts again. At
# once: keys typed while it opens, and a look at what it shows.
clicar_em "barra: aba 2"
esperar '[ "$(pixel 500 400)" = 22aa66 ]' 20 || falha "o site não apareceu"
esperar_log "$ROTULO dormir: dormiu" 60 || falha "a aba da planilha não dormiu"
marco
clicar_em "barra: aba 1"
esperar_depois "$ROTULO mensagem: qel-office:{\"id\":1,\"op\":\"ler\",\"caminho\":\"$CANONICO\"}" 60 || falha "a aba acordada não pediu o arquivo"
# A click where the sheet will be and keys at once, as a person who does not wait; Enter once the file is there
# (its header's green shows only then: the empty workbook has none, and the page covers the editor while it opens).
xdotool mousemove --sync $((X + 450)) $((Y + 400)) click 1
xdotool type --delay 30 999
capturar office_planilha_abas_acordando
esperar desenhada 90 || { capturar office_planilha_abas_acordada_falhou; falha "a planilha acordada não apareceu"; }
xdotool key Return
capturar office_planilha_abas_acordada
# What the page reported of itself meanwhile (the shell asks a tab for its text now and then) never named another file.
tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -F "$ROTULO mensagem: qel-texto:" | grep -qF '"titulo":"Planilha sem título' \
  && falha "a aba acordada se chamou \"Planilha sem título\""

# A new value in C2 (a real click and real keys) and Ctrl+S: "Salvando…" until the file is on disk.
clicar_na_aba "$ROTULO" $((X + 374)) $((Y + 280))
xdotool type --delay 60 500
xdotool key Return
esperar_sinal_depois "$ROTULO" "marca alterado sim" 30 || falha "o valor digitado não mudou a planilha"
# Unsaved: the site shown, then the home screen. The site's sleep timer is set after the sheet's would have been, so
# once the site has slept the sheet would have slept before it.
esperar_log "$ROTULO mensagem: qel-rascunho:1" 20 || falha "a página não disse que tem alterações não salvas"
RSITE=$(grep -F "criar: pedido ($SITE)" "$QEL_TESTE_LOG" | head -1 | sed -n 's/.* ms  \(site-[0-9]*-[0-9a-f]*\) criar.*/\1/p')
[ -n "$RSITE" ] || falha "sem o rótulo da aba do site"
marco
clicar_em "barra: aba 2"
esperar '[ "$(pixel 500 400)" = 22aa66 ]' 20 || falha "o site não apareceu"
xdotool key --clearmodifiers ctrl+t
esperar_depois "busca: foco barra" 20 || falha "Ctrl+T não mostrou o início"
esperar_depois "$RSITE dormir: dormiu" 60 || falha "o site fora de vista não dormiu"
tail -n +$((LINHA + 1)) "$QEL_TESTE_LOG" | grep -qF "$ROTULO dormir: dormiu" && falha "a planilha com alterações não salvas dormiu"
clicar_em "barra: aba 1"
esperar desenhada 20 || { capturar office_planilha_abas_rascunho_falhou; falha "a planilha não voltou"; }
capturar office_planilha_abas_nao_salva
# A click on another cell gives the sheet the keyboard back.
clicar_na_aba "$ROTULO" $((X + 450)) $((Y + 400))
echo "ok: com alterações não salvas a planilha ficou acordada fora de vista"
marco
xdotool key --clearmodifiers ctrl+s
capturar office_planilha_abas_salvando
esperar_depois "\"op\":\"gravar\",\"caminho\":\"$CANONICO\"" 60 || falha "Ctrl+S não gravou pela ponte"
esperar "[ \"\$(sha256sum \"$ARQUIVO\" | cut -d' ' -f1)\" != $ORIGINAL ]" 60 || falha "o arquivo no disco não mudou"
capturar office_planilha_abas_salva
(cd "$QEL_FONTE" && node --input-type=module -e "
import JSZip from 'jszip';
import { readFileSync } from 'node:fs';
const falhar = (m) => { console.error('FALHOU: ' + m); process.exit(1); };
const ler = async (c) => (await JSZip.loadAsync(readFileSync(c))).file('xl/worksheets/sheet1.xml').async('string');
const celulas = (xml) => new Map([...xml.matchAll(/<c r=\"([A-Z]+\d+)\"[^>]*?(?:\/>|>[\s\S]*?<\/c>)/g)].map((m) => [m[1], m[0]]));
const [antes, depois] = [celulas(await ler(process.argv[1])), celulas(await ler(process.argv[2]))];
// The keys typed while the woken tab opened reached no cell; the new value and its double did; nothing else moved.
const mudadas = [...new Set([...antes.keys(), ...depois.keys()])].filter((r) => antes.get(r) !== depois.get(r)).sort();
if (mudadas.join(' ') !== 'C2 D2') falhar('células mudadas: ' + mudadas.slice(0, 10).join(' '));
if (!/<v>500<\/v>/.test(depois.get('C2'))) falhar('C2 ' + depois.get('C2'));
if (!/<f>C2\*2<\/f><v>1000<\/v>/.test(depois.get('D2'))) falhar('D2, calculada pelo trabalhador do editor: ' + depois.get('D2'));
" "$TMP/original.xlsx" "$ARQUIVO") || falha "o arquivo salvo não é o esperado"
grep -q "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"
echo "ok: acordada, a planilha diz o nome do arquivo e não pega as teclas antes de abrir; Ctrl+S grava o valor novo e a fórmula calculada"
# Saved: the page says so (the only word of unsaved changes is the page's own, once each way), and out of sight the
# tab sleeps again.
esperar_depois "$ROTULO mensagem: qel-rascunho:0" 30 || falha "salva, a página não disse que não há alterações"
RASCUNHOS=$(grep -F "$ROTULO mensagem: qel-rascunho:" "$QEL_TESTE_LOG" | sed 's/.*qel-rascunho://' | tr '\n' ' ')
[ "$RASCUNHOS" = "1 0 " ] || falha "o que a aba disse de alterações não salvas: $RASCUNHOS (esperava 1 0)"
marco
clicar_em "barra: aba 2"
esperar_depois "$ROTULO dormir: dormiu" 60 || falha "a planilha salva não dormiu fora de vista"
echo "ok: salva, a planilha diz que não há alterações e dorme fora de vista"
