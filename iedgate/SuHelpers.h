// The supervision unit, an outside program ("vekAppSU", set up and started
// by "vekappsusetup"): finding a process by name, starting and stopping the
// unit (CSerHelper::SuCtrl), and the tray message it is told about through
// a System V message queue. Meant for one thread.
#ifndef VEK_SUHELPERS_H
#define VEK_SUHELPERS_H

#include <stdint.h>

#define SU_APP_NAME "vekAppSU"
#define SU_SETUP_COMMAND "vekappsusetup"
#define SU_TRAY_KEY 0x9000
#define SU_TRAY_TYPE 0x900C
#define SU_TRAY_BODY 8192

// A tray message: the queue's message type is a long, as msgsnd reads it;
// the body is the SU_TRAY_BODY bytes after it (wParam, lParam, then zeros).
struct tagTMsgTypeDef {
    long type;
    uint32_t wParam;
    uint32_t lParam;
    char data[SU_TRAY_BODY];
};
typedef tagTMsgTypeDef MsgTypeDef;

// Process id of the first process whose executable's base name is ProcName,
// alone or followed by a blank (" (deleted)"); 0 when there is none, -1
// when /proc cannot be read.
int get_pid_by_name(const char* ProcName);

// Posts one tray message (type SU_TRAY_TYPE, wParam flag, lParam value)
// without waiting; a queue that cannot be had is tried again next time.
// Always 1.
int SendMsgToTray(int flag, int value);

// Runs one command line of the supervision-unit helpers; system() unless a
// test swapped it. The lines are fixed texts and a process id the helpers
// formatted themselves: no outside text ever reaches them.
typedef int (*PFN_SuRun)(const char* command);
// NULL restores system().
void SuSetRunner(PFN_SuRun run);

#endif
