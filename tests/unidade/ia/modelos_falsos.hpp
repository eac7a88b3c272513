#pragma once
// Local stand-ins for the two cloud model services on 127.0.0.1, with the environment a test of the keys needs:
// each model's answer is set per test (status, body, type, or a reply held back past the client's limit), every
// request is recorded, and the keys live in the process environment only while the test runs.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../comum/pasta_temporaria.hpp"
#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"

namespace qel::ia::testes {

// Sets (or unsets) a variable for the object's life, then puts the old value back.
class VariavelDeAmbiente {
public:
    VariavelDeAmbiente(std::string nome, std::optional<std::string> valor) : m_nome(std::move(nome)) {
        if (const char* v = std::getenv(m_nome.c_str())) m_antes = v;
        definir(valor);
    }
    ~VariavelDeAmbiente() { definir(m_antes); }
    VariavelDeAmbiente(const VariavelDeAmbiente&) = delete;
    VariavelDeAmbiente& operator=(const VariavelDeAmbiente&) = delete;

    void definir(const std::optional<std::string>& valor) {
        if (valor)
            ::setenv(m_nome.c_str(), valor->c_str(), 1);
        else
            ::unsetenv(m_nome.c_str());
    }

private:
    std::string m_nome;
    std::optional<std::string> m_antes;
};

struct RespostaFalsa {
    int status;
    std::string corpo;
    std::string tipo;
    bool segurar;       // no answer until the test ends, far past any client limit
    std::string local;  // a Location header, for redirects

    RespostaFalsa(int status_ = 200, std::string corpo_ = {}, std::string tipo_ = "application/json", bool segurar_ = false,
                  std::string local_ = {})
        : status(status_), corpo(std::move(corpo_)), tipo(std::move(tipo_)), segurar(segurar_), local(std::move(local_)) {}
};

struct PedidoRecebido {
    std::string caminho;
    std::string corpo;
    httplib::Headers cabecalhos;
    std::string consulta;  // the query string, where a key must never travel
};

// The two services behind one fake; `gemini` is keyed by model, `groq` is the one chat-completions answer.
class ModelosFalsos {
public:
    ModelosFalsos() {
        // Gemini's plain and streaming operations: each model's answer from its own table.
        const auto rota_gemini = [this](std::map<std::string, RespostaFalsa>& respostas) {
            return [this, &respostas](const httplib::Request& req, httplib::Response& res) {
                const std::string modelo = req.matches[1];
                RespostaFalsa r;
                {
                    std::scoped_lock l(m_trava);
                    registrar(req);
                    const auto it = respostas.find(modelo);
                    r = it == respostas.end() ? RespostaFalsa(404, R"({"error":{"message":"modelo desconhecido"}})") : it->second;
                }
                responder(r, res);
            };
        };
        m_servidor.rotas.Post(R"(/v1beta/models/([^/]+):generateContent)", rota_gemini(m_gemini));
        m_servidor.rotas.Post(R"(/v1beta/models/([^/]+):streamGenerateContent)", rota_gemini(m_gemini_fluxo));
        m_servidor.rotas.Post("/openai/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            RespostaFalsa r;
            {
                std::scoped_lock l(m_trava);
                registrar(req);
                r = m_groq;
            }
            responder(r, res);
        });
        // Where the redirect tests point: any request that arrives here is recorded, whatever its method.
        const auto desvio = [this](const httplib::Request& req, httplib::Response& res) {
            std::scoped_lock l(m_trava);
            registrar(req);
            res.set_content(R"({"candidates":[]})", "application/json");
        };
        m_servidor.rotas.Get("/desvio", desvio);
        m_servidor.rotas.Post("/desvio", desvio);
        m_ok = m_servidor.iniciar();
        enderecos.definir(base::Endereco::gemini, m_servidor.base());
        enderecos.definir(base::Endereco::groq, m_servidor.base());
    }
    ~ModelosFalsos() {
        soltar();
        m_servidor.parar();
    }

    // A table with both services pointed at this fake.
    base::Enderecos enderecos;

    [[nodiscard]] bool iniciado() const { return m_ok; }

    // What a model (Gemini) or the chat service (Groq) answers from now on.
    void gemini(const std::string& modelo, RespostaFalsa r) {
        std::scoped_lock l(m_trava);
        m_gemini[modelo] = std::move(r);
    }
    // What a model answers on its streaming route (a body of server-sent events, typically).
    void gemini_fluxo(const std::string& modelo, RespostaFalsa r) {
        std::scoped_lock l(m_trava);
        m_gemini_fluxo[modelo] = std::move(r);
    }
    void groq(RespostaFalsa r) {
        std::scoped_lock l(m_trava);
        m_groq = std::move(r);
    }
    void esquecer_pedidos() {
        std::scoped_lock l(m_trava);
        m_pedidos.clear();
    }
    [[nodiscard]] std::string url(const std::string& caminho) const { return m_servidor.url(caminho); }

    [[nodiscard]] std::vector<PedidoRecebido> pedidos() {
        std::scoped_lock l(m_trava);
        return m_pedidos;
    }

    // Lets every held reply go (the test is done with them).
    void soltar() {
        {
            std::scoped_lock l(m_trava);
            m_soltos = true;
        }
        m_soltar.notify_all();
    }

    // A Gemini reply whose first candidate's first part holds `texto`.
    static std::string resposta_gemini(const std::string& texto) {
        return nlohmann::json{{"candidates", {{{"content", {{"parts", {{{"text", texto}}}}, {"role", "model"}}}}}}}.dump();
    }
    static std::string resposta_groq(const std::string& texto) {
        return nlohmann::json{{"choices", {{{"message", {{"role", "assistant"}, {"content", texto}}}}}}}.dump();
    }

private:
    void registrar(const httplib::Request& req) {
        std::string consulta;
        for (const auto& [k, v] : req.params) consulta += k + "=" + v + "&";
        m_pedidos.push_back({req.path, req.body, req.headers, consulta});
    }

    void responder(const RespostaFalsa& r, httplib::Response& res) {
        if (r.segurar) {
            std::unique_lock l(m_trava);
            m_soltar.wait_for(l, std::chrono::seconds(30), [this] { return m_soltos; });
        }
        res.status = r.status;
        if (!r.local.empty()) res.set_header("Location", r.local);
        res.set_content(r.corpo, r.tipo);
    }

    falsos::ServidorLocal m_servidor;
    bool m_ok = false;
    std::mutex m_trava;
    std::condition_variable m_soltar;
    bool m_soltos = false;
    std::vector<PedidoRecebido> m_pedidos;
    std::map<std::string, RespostaFalsa> m_gemini;
    std::map<std::string, RespostaFalsa> m_gemini_fluxo;
    RespostaFalsa m_groq{404, R"({"error":{"message":"sem resposta combinada"}})"};
};

// The keys as a test sets them, with the user's environment folder pointed at a fresh empty one, so no test
// ever reads the machine's own files.
struct ChavesDeTeste {
    qel::testes::PastaTemporaria config{"qel-ia-config"};
    VariavelDeAmbiente xdg{"XDG_CONFIG_HOME", config.caminho().string()};
    VariavelDeAmbiente gemini{"GEMINI_API_KEY", std::nullopt};
    VariavelDeAmbiente groq{"GROQ_API_KEY", std::nullopt};
};

}  // namespace qel::ia::testes
