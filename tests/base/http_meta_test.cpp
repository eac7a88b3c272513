/*
 * Checks how the charset of an HTML body is chosen when the bytes have to speak for themselves.
 * The first test gives raw markup to http_charset_meta and expects a label, or an empty string
 * when no usable declaration is found. The second sends whole responses through http_texto and
 * fixes the order of the sources: a byte order mark beats the header, the header beats the meta
 * tag, and detection comes last. No server is needed, as the responses are built by hand.
 */
#include <gtest/gtest.h>

#include "base/http.hpp"

namespace base {
namespace {

TEST(HttpMeta, Prescan) {
  struct Caso {
    const char* nome;
    std::string bytes;
    const char* rotulo;
  };
  // Labels come back in lower case, and an empty one means nothing was found. The row with 1100
  // spaces puts a valid tag beyond the 1024 bytes that are scanned.
  const Caso casos[] = {
      {"meta charset", "<html><head><meta charset=\"windows-1252\">", "windows-1252"},
      {"sem aspas e maiúsculas", "<META CHARSET=ISO-8859-1>", "iso-8859-1"},
      {"aspas simples", "<meta charset='koi8-r'>", "koi8-r"},
      {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", "windows-1251"},
      {"content antes do http-equiv", "<meta content='text/html;charset=\"latin1\"' http-equiv=content-type>", "latin1"},
      {"content sem http-equiv não vale", "<meta content=\"text/html; charset=windows-1252\">", ""},
      {"primeiro atributo repetido vale", "<meta charset=utf-8 charset=windows-1252>", "utf-8"},
      {"rótulo desconhecido segue procurando", "<meta charset=x-marciano><meta charset=windows-1250>", "windows-1250"},
      {"utf-16 lê como utf-8", "<meta charset=utf-16le>", "utf-8"},
      {"dentro de comentário não vale", "<!-- <meta charset=windows-1252> --><meta charset=koi8-u>", "koi8-u"},
      {"comentário curto", "<!--><meta charset=koi8-u>", "koi8-u"},
      {"atributo de outra tag não vale", "<div title='<meta charset=windows-1252>'><meta charset=gbk>", "gbk"},
      {"metadata não é meta", "<metadata charset=windows-1252>", ""},
      {"depois de 1024 bytes não vale", std::string(1100, ' ') + "<meta charset=windows-1252>", ""},
      {"cortado no meio", "<meta charset=\"windows-1252", ""},
      {"barra depois de meta", "<meta/charset=windows-1252>", "windows-1252"},
      {"nada", "<html><body>oi</body></html>", ""},
      {"vazio", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(http_charset_meta(c.bytes), c.rotulo);
  }
}

TEST(HttpMeta, OrdemDasFontesDoCharset) {
  // The last byte tells windows-1252 from ISO-8859-1: \x80 is the euro sign in the first and a
  // control character in the second. The \xe7\xe3 pair is not valid UTF-8.
  const std::string meta1252 = "<meta charset=windows-1252><p>Cora\xe7\xe3o \x80</p>";
  struct Caso {
    const char* nome;
    std::string bytes;
    const char* tipo;
    const char* procurado;
  };
  std::string latin1 = "<p>";
  // One short sentence says little about its encoding, so it is repeated to give the detection a
  // longer sample.
  for (int i = 0; i < 20; ++i) latin1 += "A informa\xe7\xe3o da popula\xe7\xe3o n\xe3o \xe9 s\xf3 um n\xfamero. ";
  const Caso casos[] = {
      {"meta quando o cabeçalho cala", meta1252, "text/html", "Coração €"},
      {"cabeçalho vence a meta", "<meta charset=koi8-r><p>Cora\xe7\xe3o", "text/html; charset=windows-1252", "Coração"},
      {"BOM vence tudo", "\xEF\xBB\xBF<meta charset=windows-1252><p>ação", "text/html; charset=iso-8859-1", "<p>ação"},
      {"detecção sem declaração", latin1, "text/html", "A informação da população não é só um número."},
      {"UTF-8 sem declaração", "<p>ação já", "text/html", "ação já"},
      {"bytes ruins viram U+FFFD", "<meta charset=utf-8><p>a\xff", "text/html", "a\xEF\xBF\xBD"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RespostaHttp r;
    r.cabecalhos = {{"content-type", c.tipo}};
    r.corpo = c.bytes;
    // Looks for a substring because the decoded text still holds the markup around it.
    EXPECT_NE(http_texto(r, SemCharset::html).find(c.procurado), std::string::npos) << http_texto(r, SemCharset::html);
  }
  // Outside pages nothing reads the markup.
  RespostaHttp r;
  r.cabecalhos = {{"content-type", "text/plain"}};
  // The same bytes as the first row above, where the meta tag was obeyed. Here they are read as
  // UTF-8, so the accented word cannot appear.
  r.corpo = meta1252;
  EXPECT_EQ(http_texto(r, SemCharset::utf8).find("Coração"), std::string::npos);
}

}  // namespace
}  // namespace base
