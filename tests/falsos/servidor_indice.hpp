#pragma once
// A static file server on 127.0.0.1 for the downloaded web index: it serves version folders from memory under
// "/rel/indice-<versao>/<arquivo>", answers a single "Range: bytes=a-b" with 206 and Content-Range as a release
// host does, and keeps a log of every request. Switches let a test make it ignore Range (a plain 200 with the
// whole file), answer a wrong Content-Range or more bytes than asked, wait before answering, drop a file (404),
// corrupt its bytes, send a file's headers and then nothing (a stalled transfer) until the test lets it go, or cut
// a file's range answers short (every byte announced, half of them sent, the connection closed).

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "servidor_local.hpp"

namespace qel::falsos {

class ServidorIndice {
 public:
  struct Pedido {
    std::string arquivo;  // "v3/manifesto.json"
    std::string faixa;    // the Range header, empty when there was none
    std::chrono::steady_clock::time_point chegada;
  };

  std::atomic<bool> ignorar_faixa{false};
  std::atomic<bool> faixa_deslocada{false};   // 206 whose Content-Range starts one byte later than asked
  std::atomic<bool> faixa_comprida{false};    // 206 with one byte more than asked
  std::atomic<int> latencia_ms{0};

  ServidorIndice() {
    // Enough threads that every request of a search's wave is served at once, as a release host does.
    m_servidor.rotas.new_task_queue = [] { return new httplib::ThreadPool(64); };
    m_servidor.rotas.set_socket_options([this](int fd) {
      int sim = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
      // Inherited by the accepted sockets: an answer's head and body go out at once, as from a release host,
      // instead of the body waiting for the client's delayed ACK on a reused connection.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &sim, sizeof sim);
      m_socket = fd;
    });
    m_servidor.rotas.Get(R"(/rel/indice-(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      responder(req, res);
    });
  }

  bool iniciar() {
    if (!m_servidor.iniciar()) return false;
    // The library listens with a backlog of 5: a wave of more connections at once would lose SYNs and wait for
    // the kernel's 1 s retransmission. Listening again on the bound socket only raises the backlog.
    if (m_socket >= 0) ::listen(m_socket, 256);
    return true;
  }
  ~ServidorIndice() { soltar(); }
  // The stalled answers go first: the server waits for its handlers when it stops.
  void parar() {
    soltar();
    m_servidor.parar();
  }

  // The address the index setting takes.
  [[nodiscard]] std::string base() const { return m_servidor.url("/rel/indice-"); }

  // Puts the files of one version folder ("v3") in place.
  void publicar(const std::string& versao, const std::map<std::string, std::string>& arquivos) {
    std::scoped_lock l(m_trava);
    for (const auto& [nome, bytes] : arquivos) m_arquivos[versao + "/" + nome] = bytes;
  }
  void sumir(const std::string& arquivo) {
    std::scoped_lock l(m_trava);
    m_arquivos.erase(arquivo);
  }
  void trocar(const std::string& arquivo, std::string bytes) {
    std::scoped_lock l(m_trava);
    m_arquivos[arquivo] = std::move(bytes);
  }
  // Flips one bit in the middle of the file.
  void corromper(const std::string& arquivo) {
    std::scoped_lock l(m_trava);
    std::string& b = m_arquivos.at(arquivo);
    b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x10);
  }
  // The next `n` requests of the file fail with 503.
  void falhar(const std::string& arquivo, int n) {
    std::scoped_lock l(m_trava);
    m_falhas[arquivo] = n;
  }

  // From now on the file's answers send their status and headers, then no byte, until soltar(); a client sees a
  // transfer that started and went silent. With `mudo` false the file answers normally again.
  void emudecer(const std::string& arquivo, bool mudo = true) {
    std::scoped_lock l(m_trava);
    if (mudo) {
      m_mudos.insert(arquivo);
    } else {
      m_mudos.erase(arquivo);
    }
  }
  // From now on the file's range answers announce every asked byte (206, Content-Range, Content-Length), send the
  // first half and close the connection; they go out at once, without latencia_ms. With `cortado` false the file
  // answers whole again.
  void cortar(const std::string& arquivo, bool cortado = true) {
    std::scoped_lock l(m_trava);
    if (cortado) {
      m_cortados.insert(arquivo);
    } else {
      m_cortados.erase(arquivo);
    }
  }
  // Ends every stalled answer sent so far (each closes without a body); later ones stall again while the file
  // stays muted.
  void soltar() {
    {
      std::scoped_lock l(m_trava);
      ++m_geracao;
    }
    m_solto.notify_all();
  }
  // Answers stalled at this moment (their requests arrived and got headers, nothing more).
  [[nodiscard]] int parados() const {
    std::scoped_lock l(m_trava);
    return m_parados;
  }

  [[nodiscard]] std::vector<Pedido> pedidos() const {
    std::scoped_lock l(m_trava);
    return m_pedidos;
  }
  void esquecer_pedidos() {
    std::scoped_lock l(m_trava);
    m_pedidos.clear();
  }
  [[nodiscard]] std::size_t contar(const std::string& arquivo) const {
    std::scoped_lock l(m_trava);
    std::size_t n = 0;
    for (const Pedido& p : m_pedidos) n += p.arquivo == arquivo;
    return n;
  }

 private:
  void responder(const httplib::Request& req, httplib::Response& res) {
    // This fake answers ranges itself (the switches need to); with the parsed ranges left in place the library
    // would cut the body a second time.
    const_cast<httplib::Request&>(req).ranges.clear();
    const std::string arquivo = req.matches[1];
    const std::string faixa = req.get_header_value("Range");
    std::string bytes;
    bool existe = false;
    bool falha = false;
    bool mudo = false;
    bool cortado = false;
    {
      std::scoped_lock l(m_trava);
      m_pedidos.push_back({arquivo, faixa, std::chrono::steady_clock::now()});
      if (auto f = m_falhas.find(arquivo); f != m_falhas.end() && f->second > 0) {
        --f->second;
        falha = true;
      }
      if (auto it = m_arquivos.find(arquivo); it != m_arquivos.end()) {
        bytes = it->second;
        existe = true;
      }
      mudo = m_mudos.count(arquivo) > 0;
      cortado = m_cortados.count(arquivo) > 0;
    }
    if (mudo) {
      parar_no_meio(res);
      return;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    const bool com_faixa = !faixa.empty() && std::sscanf(faixa.c_str(), "bytes=%lu-%lu", &a, &b) == 2 && a <= b &&
                           a < bytes.size();
    if (cortado && existe && com_faixa) {
      b = std::min<std::uint64_t>(b, bytes.size() - 1);
      cortar_no_meio(res, bytes.substr(a, b - a + 1), "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" +
                                                       std::to_string(bytes.size()));
      return;
    }
    if (const int ms = latencia_ms.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (falha) {
      res.status = 503;
      return;
    }
    if (!existe) {
      res.status = 404;
      return;
    }
    if (!com_faixa || ignorar_faixa) {
      res.status = 200;
      res.set_content(bytes, "application/octet-stream");
      return;
    }
    b = std::min<std::uint64_t>(b, bytes.size() - 1);
    const std::uint64_t inicio = faixa_deslocada ? std::min<std::uint64_t>(a + 1, b) : a;
    std::string corpo = bytes.substr(inicio, b - inicio + 1);
    if (faixa_comprida) corpo.push_back(b + 1 < bytes.size() ? bytes[b + 1] : '\0');
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(inicio) + "-" + std::to_string(inicio + corpo.size() - 1) +
                                        "/" + std::to_string(bytes.size()));
    res.set_content(corpo, "application/octet-stream");
  }

  // Content-Length says the whole range; the provider sends its first half and fails, which closes the connection.
  static void cortar_no_meio(httplib::Response& res, std::string corpo, const std::string& content_range) {
    res.status = 206;
    res.set_header("Content-Range", content_range);
    const std::size_t tamanho = corpo.size();
    res.set_content_provider(tamanho, "application/octet-stream",
                             [corpo = std::move(corpo)](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                               const std::size_t metade = corpo.size() / 2;
                               if (desde < metade) sink.write(corpo.data() + desde, metade - desde);
                               return false;
                             });
  }

  // The headers go out before the library asks for the first chunk; the provider then waits for soltar() and
  // ends the transfer without sending anything.
  void parar_no_meio(httplib::Response& res) {
    res.status = 200;
    res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink&) {
      std::unique_lock l(m_trava);
      const std::uint64_t geracao = m_geracao;
      ++m_parados;
      m_solto.wait(l, [&] { return m_geracao != geracao; });
      --m_parados;
      return false;
    });
  }

  ServidorLocal m_servidor;
  int m_socket = -1;
  mutable std::mutex m_trava;
  std::condition_variable m_solto;
  std::set<std::string> m_mudos;
  std::set<std::string> m_cortados;
  std::uint64_t m_geracao = 0;
  int m_parados = 0;
  std::map<std::string, std::string> m_arquivos;
  std::map<std::string, int> m_falhas;
  std::vector<Pedido> m_pedidos;
};

}  // namespace qel::falsos
