#include "lib/armazenamento_paginas.hpp"

#include "base/log.hpp"
#include "lib/perfil_ler.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace qel {

namespace {

constexpr const char* kModulo = "lib";

// The folder the engine keeps its local storage in, inside the profile's web data (plataforma/perfil.hpp).
std::filesystem::path pasta_do_armazenamento(const std::filesystem::path& pasta_dados) {
    return pasta_dados / "webkit" / "dados" / "localstorage";
}

// Why the file is no store the engine can read, or none when it reads. Opened immutable: read-only, no lock, no
// journal file made or replayed (the main file alone is what must be a database: a new one may hold its first
// table in its write-ahead journal still).
std::optional<std::string> por_que_nao_le(const std::filesystem::path& arquivo) {
    struct stat st {};
    if (::lstat(arquivo.c_str(), &st) != 0) return std::nullopt;  // nothing there: the engine makes it
    if (S_ISLNK(st.st_mode)) return "é um atalho";
    if (!S_ISREG(st.st_mode)) return "não é um arquivo comum";
    if (st.st_uid != ::geteuid()) return "é de outro usuário";
    if (st.st_size == 0) return std::nullopt;  // an empty database: nothing in it to keep
    sqlite3* db = nullptr;
    const std::string uri = "file:" + arquivo.string() + "?mode=ro&immutable=1";
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    std::optional<std::string> motivo;
    if (rc != SQLITE_OK) {
        motivo = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    } else {
        sqlite3_stmt* s = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        if (rc != SQLITE_ROW) {
            motivo = sqlite3_errmsg(db);
        } else {
            const auto* r = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (!r || std::string(r) != "ok") motivo = std::string("danificado: ") + (r ? r : "?");
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return motivo;
}

}  // namespace

void armazenamento_paginas_conferir(const std::filesystem::path& pasta_dados) noexcept {
    try {
        const auto pasta = pasta_do_armazenamento(pasta_dados);
        const auto motivo = por_que_nao_le(pasta / kArmazenamentoPaginas);
        if (!motivo) return;
        static constexpr perfil::Arquivo kLinha{kArmazenamentoPaginas, perfil::Uso::alheio, 0, "qel_app_0.localstorage.ilegivel"};
        const std::string guardado = perfil_guardar_de_lado(pasta, kLinha, kModulo, *motivo, MotivoGuardado::paginas);
        if (guardado.empty()) return;
        // Its journal files go with it: beside a new database they would be taken for its own.
        for (const char* sufixo : {"-wal", "-shm"}) {
            const auto de = pasta / (std::string(kArmazenamentoPaginas) + sufixo);
            const auto para = pasta / (guardado + sufixo);
            if (std::rename(de.c_str(), para.c_str()) != 0 && errno != ENOENT)
                base::log(kModulo, "não consegui guardar {} ao lado: {}", de.string(), std::strerror(errno));
        }
    } catch (const std::exception& e) {
        base::log(kModulo, "armazenamento das páginas: {}", e.what());
    }
}

}  // namespace qel
