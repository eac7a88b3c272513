// The index engine's diagnostics reach the application's log once start-up installed the sink.
#include "base/log.hpp"
#include "fendra/src/log/log.hpp"
#include "inicio/motor_log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using fendra::log::Level;

// Both the captured log and the engine's sink outlive a single test, so the fixture sets up the
// first and clears both afterwards.
struct MotorLog : ::testing::Test {
    std::mutex trava;
    std::vector<std::string> linhas;
    void SetUp() override {
        ::unsetenv("QEL_DIAGNOSTICO");
        // The callback copies each view into a string of its own, since the viewed text need not
        // last beyond the call, and appends under the mutex in case lines come from other threads.
        base::log_capturar([this](std::string_view l) {
            std::lock_guard t(trava);
            linhas.emplace_back(l);
        });
    }
    void TearDown() override {
        // The callback holds this, so it has to be removed before the fixture and its vector are
        // destroyed.
        base::log_capturar(nullptr);
        // An empty sink restores the state that the first check of the level test relies on,
        // whichever test ran before.
        fendra::log::set_sink({});
    }
};

TEST_F(MotorLog, EngineRecordsBecomeApplicationLinesByLevel) {
    // This must precede the installation: it shows that the lines seen later come through the sink
    // and not by another way.
    fendra::log::write(Level::Warn, "directory", "antes do sink");
    EXPECT_TRUE(linhas.empty()) << "without the sink the engine writes nothing";
    qel::motor_log_instalar();
    const struct {
        const char* nome;
        Level nivel;
        const char* alvo;
        const char* mensagem;
        const char* linha;  // nullptr: not written
    } casos[] = {
        {"error", Level::Error, "segment", "corrupt segment skipped", "[fendra/segment] corrupt segment skipped"},
        {"warning", Level::Warn, "directory", "could not delete 1.idx", "[fendra/directory] could not delete 1.idx"},
        {"information goes where leveled lines go", Level::Info, "merge", "merged 3 segments",
         "[fendra/merge] merged 3 segments"},
        {"no target", Level::Warn, "", "sem alvo", "[fendra] sem alvo"},
        {"debug only under diagnostics", Level::Debug, "postings", "block 12", nullptr},
        {"trace only under diagnostics", Level::Trace, "postings", "term x", nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Without clearing, a row would also see the lines of the rows before it, and the exact
        // comparison would fail.
        linhas.clear();
        fendra::log::write(c.nivel, c.alvo, c.mensagem);
        if (c.linha)
            EXPECT_EQ(linhas, std::vector<std::string>{c.linha});
        else
            EXPECT_TRUE(linhas.empty());
    }
    EXPECT_FALSE(fendra::log::enabled(Level::Debug)) << "debug messages are not even built without diagnostics";
}

TEST_F(MotorLog, DiagnosticsSwitchLetsDebugRecordsThrough) {
    ::setenv("QEL_DIAGNOSTICO", "1", 1);
    // The variable is set only around this call, yet the debug record written after its removal
    // must still pass: the switch counts at installation, not at each write.
    qel::motor_log_instalar();
    ::unsetenv("QEL_DIAGNOSTICO");
    fendra::log::write(Level::Debug, "postings", "block 12");
    EXPECT_EQ(linhas, std::vector<std::string>{"[fendra/postings] block 12"});
}

}  // namespace
