#pragma once
// Helpers of the local index's tests: an index in a fresh data folder, a page add that must succeed, and the
// reader brought up to the last commit (the automatic reload follows the meta file's watcher, on its own time).
#include "base/log.hpp"
#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qel::indexador::testes {

inline std::shared_ptr<Indexador> abrir_ou_falhar(const std::filesystem::path& pasta) {
    auto i = indexador_abrir(pasta);
    EXPECT_TRUE(i.has_value()) << (i ? "" : i.error().display());
    return i ? *i : nullptr;
}

inline void recarregar(const Indexador& i) {
    auto r = i.leitor.reload();
    ASSERT_TRUE(r.has_value()) << r.error().display();
}

inline void adicionar(Indexador& i, const std::filesystem::path& pasta, const std::string& url, const std::string& titulo,
                      const std::string& texto, const std::string& dominio) {
    auto r = indexador_adicionar_pagina(i, pasta, url, titulo, texto, dominio);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    ASSERT_TRUE(*r) << url << " recusada";
}

// While it lives, no byte may be written to any file by this process, as on a full disk: the real directory's
// writes fail (the file-size limit at 0 gives EFBIG where a full disk gives ENOSPC; the index cannot tell them
// apart). SIGXFSZ, which would end the process, is ignored meanwhile so the write returns its error. Pipes and
// sockets are not files: the test's own output still goes out.
class DiscoRecusando {
public:
    DiscoRecusando() {
        getrlimit(RLIMIT_FSIZE, &m_antes);
        m_sinal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit zero = m_antes;
        zero.rlim_cur = 0;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &zero), 0);
    }
    ~DiscoRecusando() {
        setrlimit(RLIMIT_FSIZE, &m_antes);
        ::signal(SIGXFSZ, m_sinal);
    }
    DiscoRecusando(const DiscoRecusando&) = delete;
    DiscoRecusando& operator=(const DiscoRecusando&) = delete;

private:
    rlimit m_antes{};
    sighandler_t m_sinal = SIG_DFL;
};

// The lines logged while it lives.
class LogCapturado {
public:
    LogCapturado() {
        base::log_capturar([this](std::string_view l) {
            std::lock_guard t(m_trava);
            m_linhas.emplace_back(l);
        });
    }
    ~LogCapturado() { base::log_capturar(nullptr); }
    std::vector<std::string> linhas() const {
        std::lock_guard t(m_trava);
        return m_linhas;
    }
    bool tem(std::string_view trecho) const {
        for (const auto& l : linhas())
            if (l.find(trecho) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex m_trava;
    std::vector<std::string> m_linhas;
};

}  // namespace qel::indexador::testes
