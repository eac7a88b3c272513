#pragma once
// The application on the in-memory back end with a local index opened in its data folder and registered as
// set-up registers it.
#include "tests/unidade/comum/app_falsa.hpp"
#include "tests/unidade/indexador/comum.hpp"

namespace qel::indexador::testes {

struct AppComIndexador : qel::testes::AppFalsa {
    std::shared_ptr<Indexador> i;
    void SetUp() override {
        AppFalsa::SetUp();
        i = abrir_ou_falhar(dir);
        ASSERT_TRUE(i);
        app.estados.registrar(i);
    }
};

}  // namespace qel::indexador::testes
