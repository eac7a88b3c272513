#pragma once
// Who opened a connection to the sign-in listener. The listener's port and the code it expects travel in the
// sign-in address, which is an argument of the program that opens the browser and so readable by every local
// account in /proc while that program (or a browser it started) runs; a request's own headers prove nothing, as
// a local process writes whatever it likes. What a process cannot choose is the account its socket belongs to:
// the kernel's table of TCP sockets tells it, and the listener serves only connections of its own account.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::login_google {

// An IPv4 address (as in sockaddr_in, network byte order) and port in the kernel table's forms: "AABBCCDD:PPPP"
// for /proc/net/tcp and the IPv4-mapped "0000000000000000FFFF0000AABBCCDD:PPPP" for /proc/net/tcp6.
[[nodiscard]] std::string login_endereco_tabela_v4(std::uint32_t endereco_rede, std::uint16_t porta);
[[nodiscard]] std::string login_endereco_tabela_v6(std::uint32_t endereco_rede, std::uint16_t porta);

// The account (uid) of the socket whose local address is `local` and remote address `remoto`, in the text of
// a kernel table as above (head line first); none when no line has them or the line is malformed.
[[nodiscard]] std::optional<std::uint32_t> login_dono_na_tabela(std::string_view tabela, std::string_view local,
                                                                std::string_view remoto);

// The account of the process at the other end of `conexao`, a connection accepted on 127.0.0.1: the owner of the
// peer's socket, looked up in /proc/net/tcp and /proc/net/tcp6. None when it cannot be told.
[[nodiscard]] std::optional<std::uint32_t> login_dono_da_conexao(int conexao);

}  // namespace qel::login_google
