// The program's message boxes: the platform's handler shown as a Qt dialog on the window's
// thread. A box asked for on another thread (the run's, the engine's, the reader's) is
// handed to the window's thread and waited for there; the window's thread itself never
// waits for another.
#pragma once

namespace kestro::ordalix::janelas {

// Installs the handler (after the application exists); RemoveCaixasQt before it ends.
void InstalaCaixasQt();
void RemoveCaixasQt();

// Qt's own texts (file dialogs, standard buttons) in Portuguese, from Qt's translation of
// the system; false when it is not installed (they stay in English).
bool InstalaTraducaoQt();

}  // namespace kestro::ordalix::janelas
