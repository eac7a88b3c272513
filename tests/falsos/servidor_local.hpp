#pragma once
// A fake web service on 127.0.0.1 with a port the system picks, for tests of code that talks HTTP. Routes are
// registered on `rotas` before iniciar(); the server stops when the object goes away.

#include <httplib.h>

#include <string>
#include <thread>

namespace qel::falsos {

class ServidorLocal {
 public:
  httplib::Server rotas;

  ServidorLocal() = default;
  ServidorLocal(const ServidorLocal&) = delete;
  ServidorLocal& operator=(const ServidorLocal&) = delete;
  ~ServidorLocal() { parar(); }

  // Binds 127.0.0.1 on a free port and serves on a thread of its own; false when it cannot bind.
  bool iniciar() {
    m_porta = rotas.bind_to_any_port("127.0.0.1");
    if (m_porta <= 0) return false;
    m_thread = std::thread([this] { rotas.listen_after_bind(); });
    while (!rotas.is_running()) std::this_thread::yield();
    return true;
  }

  void parar() {
    rotas.stop();
    if (m_thread.joinable()) m_thread.join();
  }

  [[nodiscard]] int porta() const { return m_porta; }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_porta); }
  [[nodiscard]] std::string url(const std::string& caminho) const { return base() + caminho; }

 private:
  int m_porta = 0;
  std::thread m_thread;
};

}  // namespace qel::falsos
