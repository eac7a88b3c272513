#pragma once
// Random (version 4) UUIDs from the kernel's random source, in the 8-4-4-4-12 lowercase form.
#include <string>

namespace base {

[[nodiscard]] std::string uuid_v4();

// Bytes from the kernel's random source (getrandom); used for UUIDs and per-request secrets.
void bytes_aleatorios(void* destino, std::size_t n);

}  // namespace base
