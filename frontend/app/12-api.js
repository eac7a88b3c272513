// ---- the product server's REST client: one JSON request under /api/, with the stored bearer token ----

const TOKEN_CHAVE = 'qel_token';

// Storage that cannot be read counts as signed out.
function pegarToken() {
  try { return localStorage.getItem(TOKEN_CHAVE) || null; } catch { return null; }
}

// Resolves to the parsed answer, or rejects with the text to show: the server's `message`, else the status.
// A 401 to a request that carried a token is retried once after a renewal that gave a new token; a network
// failure rejects with the platform's own error.
async function chamarApi(rota, opcoes = {}, jaRenovou = false) {
  const token = pegarToken();
  const cabecalhos = { 'Content-Type': 'application/json' };
  if (token) cabecalhos.Authorization = 'Bearer ' + token;
  const resposta = await fetch(SERVIDOR + rota, { ...opcoes, headers: { ...cabecalhos, ...(opcoes.headers || {}) } });
  if (resposta.status === 401 && token && !jaRenovou && (await ganchos.renovarLogin()) === true) {
    return chamarApi(rota, opcoes, true);
  }
  let dados;
  try { dados = await resposta.json(); } catch { dados = {}; }
  if (!resposta.ok) {
    const mensagem = dados && typeof dados.message === 'string' && dados.message ? dados.message : 'servidor respondeu ' + resposta.status;
    throw new Error(mensagem);
  }
  return dados;
}
