#pragma once
// The managed states: objects created once by set-up and handed to every command that names them, looked up by
// type. Shared by reference count, so background tasks hold the same object the commands receive; each state
// guards its own data. Registering a type that is already there keeps the first one.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace qel {

class Estados {
public:
    template <typename S>
    bool registrar(std::shared_ptr<S> estado) {
        std::unique_lock t(m_trava);
        return m_estados.try_emplace(std::type_index(typeid(S)), std::move(estado)).second;
    }

    // The state of type S, made with its default constructor and registered on first use: for the process-wide
    // values a part of the core keeps, which every application gets fresh.
    template <typename S>
    std::shared_ptr<S> obter_ou_criar() {
        std::unique_lock t(m_trava);
        auto& p = m_estados[std::type_index(typeid(S))];
        if (!p) p = std::make_shared<S>();
        return std::static_pointer_cast<S>(p);
    }

    template <typename S>
    [[nodiscard]] std::shared_ptr<S> obter() const {
        std::shared_lock t(m_trava);
        auto it = m_estados.find(std::type_index(typeid(S)));
        if (it == m_estados.end()) return nullptr;
        return std::static_pointer_cast<S>(it->second);
    }

private:
    mutable std::shared_mutex m_trava;
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_estados;
};

}  // namespace qel
