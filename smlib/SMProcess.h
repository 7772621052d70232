// The outside tools some drivers start (ping, nmap): found through PATH,
// started with an argument vector and never through a shell, and ended when
// they run past their time. Tests and the fuzz target swap the runner so
// that no process starts.
#ifndef VEK_SMPROCESS_H
#define VEK_SMPROCESS_H

// How long a tool may run before it is ended.
#define SM_TOOL_TIMEOUT_MS 5000

// Runs argv[0] with argv (NULL-terminated), standard input and error on
// /dev/null, and reads its standard output into out (max bytes, always
// NUL-terminated; the rest is read and dropped). The bytes kept, or -1 when
// the tool could not be started.
typedef int (*PFN_SMRunTool)(const char* const* argv, char* out, int max);

int SMRunTool(const char* const* argv, char* out, int max);
// Replaces the runner; NULL restores the real one.
void SMSetToolRunner(PFN_SMRunTool run);

#endif
