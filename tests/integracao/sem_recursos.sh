#!/usr/bin/env bash
# A desktop without what some controls need, in the real app: nobody signed in, no camera, no microphone, every
# outside service a closed local port (so no model comes) and the speech library's stand-in (which cannot load the
# published speech model). The profile shows the sign-in card with this computer's settings under it; the
# understanding model's screen, after its download failed, shows what is on disk (nothing) and "Tentar de novo",
# which tries again at once instead of after the 15 s pause; the 3D, hand and voice buttons each say in Portuguese
# why they cannot work, and none ever looks on (the 3D without asking for its depth model: there is no camera to
# use it with); and "Fechar a Qel de vez", signed out, ends Qel with 0.
# Screenshots of each screen.
set -euo pipefail
source "$(dirname "$0")/comum.sh"
qel_preparar "$@"

# The model's download is not even tried on a disk with less room than the model and its margin (2.2 GB): then
# the screen says the disk is full instead. So that the test does not hang on how full this machine's disk is, the
# model's folder is a file system of its own of 3 GiB; where that is not allowed, the real disk must have the room.
MOTOR_PASTA="$XDG_DATA_HOME/br.qel.navegador/motor"
mkdir -p "$MOTOR_PASTA"
# The model's download attempts are diagnostic lines: the test counts them.
if pode_montar; then
  QEL_DIAGNOSTICO=1 com_disco_proprio 3g "$MOTOR_PASTA" "$QEL" >"$TMP/qel.out" 2>&1 &
else
  livre=$(df -P -B1 "$MOTOR_PASTA" | awk 'NR == 2 { print $4 }')
  [ "$livre" -ge 2200000000 ] || falha "o disco de $TMP tem $livre bytes livres, menos do que o motor pede (2,2 GB) para tentar baixar"
  QEL_DIAGNOSTICO=1 "$QEL" >"$TMP/qel.out" 2>&1 &
fi
QPID=$!
PIDS+=($QPID)
esperar_log "conta: trilho" 90 || falha "a página não carregou"
janela_principal

# clicar MARCA: a real click at the point the page last logged for "MARCA x y" (waits for it first).
clicar() {
  esperar_log "$1 " 20 || falha "a página não disse onde está \"$1\""
  clicar_em "$1"
}
tentativas() { grep -cF "[motor] download falhou (tentativa 1)" "$TMP/qel.out" || true; }
# The model hub is a closed port: the download's first attempt fails at once, then the pass pauses 15 s.
esperar '[ "$(tentativas)" -ge 1 ]' 60 || falha "o download do motor não falhou como devia: $(tail -5 "$TMP/qel.out")"

# ---- the profile, signed out ----
marco
clicar "conta: trilho"
esperar_depois "conta: tela entrar" 20 || falha "sem conta o perfil não mostrou a tela de entrar"
esperar_depois "perfil: sem conta Neste computador: pMao,pCores,pSomTeclado,pSomClique,pTema,p3d,p3dForcaLinha,pBloqueio,pIndice,pIABarra,pMotor,pAtalhos,pSegundoPlano,pFecharDeVez" 20 ||
  falha "sem conta os ajustes deste computador não vieram embaixo da tela de entrar: $(grep 'perfil: sem conta' "$QEL_TESTE_LOG" | tail -1)"
capturar sem_recursos_perfil
rolar_ate pSegundoPlano 3
capturar_quieta sem_recursos_perfil_ajustes
echo "ok: sem conta, o perfil mostra a tela de entrar e embaixo os ajustes deste computador"

# ---- the understanding model's screen after the failed download ----
# Its row was reported on the way down (the view may rest at its end, where no wheel turn moves it again).
rolar_ate pMotor
marco
clicar "perfil: pMotor"
esperar_depois "perfil: pronta Motor de entendimento da Qel: " 20 || falha "a tela do motor não se desenhou"
tela=$(grep -F "perfil: pronta Motor de entendimento da Qel: " "$QEL_TESTE_LOG" | tail -1)
for t in "Erro no download" "0 B" "no disco" "3 segundos depois"; do
  grep -qF -- "$t" <<<"$tela" || falha "a tela do motor não diz \"$t\": $tela"
done
esperar novidade_do_3d_saiu 15 || falha "o aviso do botão 3D não saiu"
capturar sem_recursos_motor
antes=$(tentativas)
clicar "perfil: mtTentar"
esperar_depois "perfil: aviso Baixando o motor em segundo plano" 10 || falha "Tentar de novo não avisou"
# The pass was pausing 15 s after its failure: asked again, it tries now, as the first attempt of a new round.
esperar '[ "$(tentativas)" -gt "$antes" ]' 8 || falha "Tentar de novo não tentou de novo antes do fim da pausa"
echo "ok: a tela do motor mostra 0 B no disco depois da falha, e Tentar de novo tentou na hora"

# ---- the 3D, hand and voice buttons ----
marco
clicar "trilho: ponto botao3d"
esperar_depois "perfil: aviso Não achei nenhuma câmera neste computador" 30 ||
  falha "o 3D sem câmera não disse por quê: $(grep 'perfil: aviso' "$QEL_TESTE_LOG" | tail -1)"
capturar sem_recursos_3d
# regression: the click fetched the 27 MB model first, and only then found there was no camera.
grep -F "o modelo não veio para o modo 3D" "$TMP/qel.out" && falha "o 3D sem câmera tentou trazer o modelo de profundidade"
echo "ok: o 3D sem câmera disse que não há câmera, sem pedir o modelo"
# The hand's toast says what the 3D's said: the 3D's goes first, so the hand's shows as a toast of its own.
esperar_depois "barra: aviso fora" 15 || falha "o aviso do 3D não saiu"

marco
clicar "trilho: ponto botaoMao"
esperar_depois "trilho: opcaoMao " 10 || falha "o botão da mão não abriu as opções"
clicar_em "trilho: opcaoMao"
esperar_depois "barra: aviso Não achei nenhuma câmera neste computador" 60 ||
  falha "a mão sem câmera não disse por quê: $(grep 'barra: aviso' "$QEL_TESTE_LOG" | tail -1)"
capturar sem_recursos_mao
echo "ok: o controle pela mão sem câmera disse que não há câmera"

# The hand's toast goes first: it would cover the voice's bubble in the screenshot.
marco
esperar_depois "trilho: sem aviso" 10 || falha "o aviso da mão não saiu"
marco
clicar "trilho: ponto botaoMais"
esperar_depois "trilho: ponto botaoMic " 10 || falha "o Mais não mostrou o botão da voz"
clicar_em "trilho: ponto botaoMic"
esperar_depois "trilho: balao aberto erro: Não consegui preparar a voz: O ditado não está disponível nesta versão." 60 ||
  falha "a voz não disse por que não liga: $(grep 'trilho: balao' "$QEL_TESTE_LOG" | tail -1)"
capturar_quieta sem_recursos_voz
# The bubble's sign is not the green of a voice that is on: its middle, on the strike, is the danger red.
read -r sx sy <<<"$(ponto_de "trilho: sinal aberto erro")"
[ -n "$sx" ] || falha "a página não disse onde está o sinal do balão"
cor=$(pixel $((X + sx)) $((Y + sy)))
python3 - "$cor" <<'PY' || falha "o sinal do balão da voz recusada é verde ($cor)"
import sys
r, g, b = (int(sys.argv[1][i:i + 2], 16) for i in (0, 2, 4))
assert not (g > r + 40 and g > b + 20), sys.argv[1]
assert r > g + 60, sys.argv[1]  # the strike's red
PY
echo "ok: a voz sem o modelo de fala disse por quê, com o sinal de erro"

for id in botao3d botaoMao botaoMic; do
  ! grep -qF "trilho: $id ficou aceso" "$QEL_TESTE_LOG" || falha "o botão $id pareceu ligado"
  grep -qF "trilho: $id ficou apagado" "$QEL_TESTE_LOG" || falha "o botão $id não foi visto"
done
echo "ok: nenhum dos três botões pareceu ligado"
grep -F "ERRO NA PÁGINA" "$QEL_TESTE_LOG" && falha "a página registrou um erro"

# ---- quitting, signed out ----
marco
clicar "conta: trilho"
esperar_depois "perfil: sem conta " 20 || falha "o perfil não voltou"
rolar_ate pFecharDeVez 3
clicar "perfil: pFecharDeVez"
esperar_saida "$QPID" 30
[ "$CODIGO" -eq 0 ] || falha "Fechar a Qel de vez, sem conta, saiu com $CODIGO"
echo "ok: sem conta, Fechar a Qel de vez encerrou a Qel com 0"
