#pragma once
// The index engine's diagnostics in the application's log. The engine writes nothing until its host installs a
// sink; without one its warnings (a file it could not delete, a corrupt segment it skipped) were lost.
namespace qel {

// Errors and warnings become "[fendra/<alvo>] ..." lines like the application's own; information lines go where
// the application's leveled lines go (written only under QEL_DIAGNOSTICO or a test's capture), and the engine's
// debug and trace records are built only under QEL_DIAGNOSTICO. Process-wide; installing again replaces it.
void motor_log_instalar();

}  // namespace qel
