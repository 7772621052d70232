// One gateway per board: a write lock on "/var/run/" + program name + ".pid".
#ifndef VEK_INSTANCELOCK_H
#define VEK_INSTANCELOCK_H

#include <string>

// Tests point the lock directory elsewhere with this variable; the board
// never sets it.
#define LOCK_DIR_ENV "IEDGATE_LOCK_DIR"

// Base name of the running executable; empty when it cannot be found.
std::string currentExeName();
// True when this process now holds the lock, false when another one does.
// Ends the process with status 1 when the lock file cannot be used.
bool runSingleInstance();

#endif
