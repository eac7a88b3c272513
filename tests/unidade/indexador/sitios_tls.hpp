#pragma once
// Outside sites over HTTPS, played by one TLS server on 127.0.0.1 (a port the system picks) with the tests' own
// CA: each host named by sitio() is connected to it and its answers are set per host and path. The certificate
// covers a fixed list of names (tests/falsos/tls-sites/LEIAME), among them exemplo.com, azul.com, lento.com and
// parado.com.
#include "base/http_testes.hpp"
#include "tests/comum/caminhos.hpp"

#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::indexador::testes {

struct RespostaSitio {
    int status = 200;
    std::string corpo;
    std::string tipo = "text/html; charset=utf-8";
    std::string local;  // Location of a redirect
};

struct PedidoSitio {
    std::string metodo, host, caminho, agente, idiomas;
};

class SitiosTls {
public:
    SitiosTls() : m_servidor((pasta() + "servidor.pem").c_str(), (pasta() + "servidor-chave.pem").c_str()) {
        auto tratar = [this](const httplib::Request& req, httplib::Response& res) {
            std::string host = req.get_header_value("Host");
            host = host.substr(0, host.find(':'));
            RespostaSitio r{404, "", "text/plain", ""};
            std::function<void()> antes;
            {
                std::lock_guard t(m_trava);
                m_pedidos.push_back({req.method, host, req.path, req.get_header_value("User-Agent"), req.get_header_value("Accept-Language")});
                if (auto it = m_respostas.find(host + req.path); it != m_respostas.end()) r = it->second;
                if (auto it = m_ganchos.find(host + req.path); it != m_ganchos.end()) antes = it->second;
            }
            if (antes) antes();
            res.status = r.status;
            if (!r.local.empty()) res.set_header("Location", r.local);
            res.set_content(r.corpo, r.tipo);
        };
        m_servidor.Get("/(.*)", tratar);
    }
    ~SitiosTls() {
        base::http_testes::limpar();
        m_servidor.stop();
        if (m_thread.joinable()) m_thread.join();
    }

    bool iniciar() {
        if (!m_servidor.is_valid()) return false;
        m_porta = m_servidor.bind_to_any_port("127.0.0.1");
        if (m_porta <= 0) return false;
        m_thread = std::thread([this] { m_servidor.listen_after_bind(); });
        while (!m_servidor.is_running()) std::this_thread::yield();
        base::http_testes::ca_extra(pasta() + "ca.pem");
        base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(m_porta));
        return true;
    }

    // The host's port 443 leads to this server (a host never named here is not reachable at all).
    void sitio(const std::string& host) { base::http_testes::conectar_a(host + ":443", "127.0.0.1:" + std::to_string(m_porta)); }
    void responder(const std::string& host, const std::string& caminho, RespostaSitio r) {
        sitio(host);
        std::lock_guard t(m_trava);
        m_respostas[host + caminho] = std::move(r);
    }
    // Runs before the answer (to hold it back, say).
    void antes_de_responder(const std::string& host, const std::string& caminho, std::function<void()> f) {
        std::lock_guard t(m_trava);
        m_ganchos[host + caminho] = std::move(f);
    }
    std::vector<PedidoSitio> pedidos() const {
        std::lock_guard t(m_trava);
        return m_pedidos;
    }

private:
    static std::string pasta() { return ::qel::testes::fonte() + "/tests/falsos/tls-sites/"; }

    httplib::SSLServer m_servidor;
    std::thread m_thread;
    int m_porta = 0;
    mutable std::mutex m_trava;
    std::map<std::string, RespostaSitio> m_respostas;
    std::map<std::string, std::function<void()>> m_ganchos;
    std::vector<PedidoSitio> m_pedidos;
};

}  // namespace qel::indexador::testes
