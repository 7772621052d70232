/*
 * Finds the supervision unit by scanning /proc, starts or kills it through a replaceable command
 * runner, and posts the new state to the tray's message queue. SuCtrl looks the process up first,
 * so stopping an absent unit or starting a running one does nothing.
 */
#include "SuHelpers.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include "SerHelper.h"

namespace {

int g_traymsgid = -1;
// Static storage keeps the data bytes zero; only the type and the two parameters are set per
// message.
tagTMsgTypeDef g_traymsg;
PFN_SuRun g_run = system;

const int kLinkMax = 4096;

// The decimal process id an entry of /proc is named by, 0 for other names.
int PidOf(const char* name) {
    char* end = NULL;
    const long pid = strtol(name, &end, 10);
    // The whole name must be digits that strtol accepts: "12ab" stops at the a and gives 0, as do
    // "self" and "0".
    return end != name && *end == '\0' && pid > 0 && pid <= 0x7FFFFFFF ? static_cast<int>(pid) : 0;
}

bool ExeIs(const char* entry, const char* name) {
    char path[64];
    char link[kLinkMax + 1];
    snprintf(path, sizeof path, "/proc/%s/exe", entry);
    const ssize_t n = readlink(path, link, kLinkMax);
    // A process that has ended or whose link may not be read counts as no match, and the scan goes
    // on.
    if (n <= 0) return false;
    // readlink adds no terminator; the buffer has one byte beyond kLinkMax for it.
    link[n] = '\0';
    const char* slash = strrchr(link, '/');
    if (slash == NULL) return false;
    const char* base = slash + 1;
    const size_t len = strlen(name);
    if (strlen(base) < len || strncmp(base, name, len) != 0) return false;
    // Refuses longer names that merely begin alike: "vekAppSU (deleted)" matches, "vekAppSU2" does
    // not.
    return base[len] == ' ' || base[len] == '\0';
}

}  // namespace

int get_pid_by_name(const char* ProcName) {
    DIR* dir = opendir("/proc");
    if (dir == NULL) {
        printf("cannot open /proc");
        return -1;
    }
    int found = 0;
    while (struct dirent* e = readdir(dir)) {
        const int pid = PidOf(e->d_name);
        if (pid != 0 && ExeIs(e->d_name, ProcName)) {
            found = pid;
            break;
        }
    }
    closedir(dir);
    return found;
}

int SendMsgToTray(int flag, int value) {
    if (g_traymsgid < 0) g_traymsgid = msgget(SU_TRAY_KEY, IPC_CREAT | IPC_NOWAIT | 0666);
    if (g_traymsgid < 0) return 1;
    g_traymsg.type = SU_TRAY_TYPE;
    g_traymsg.wParam = static_cast<uint32_t>(flag);
    g_traymsg.lParam = static_cast<uint32_t>(value);
    // With IPC_NOWAIT a full queue drops the message instead of blocking the caller.
    msgsnd(g_traymsgid, &g_traymsg, SU_TRAY_BODY, IPC_NOWAIT);
    return 1;
}

void SuSetRunner(PFN_SuRun run) { g_run = run != NULL ? run : system; }

void CSerHelper::SuCtrl(int ido) {
    const int pid = get_pid_by_name(SU_APP_NAME);
    if (ido == 0) {
        if (pid <= 0) return;
        char command[32];
        snprintf(command, sizeof command, "kill %d", pid);
        g_run(command);
        SendMsgToTray(2, 0);
        puts("SU stop");
    } else if (pid < 1) {
        g_run(SU_SETUP_COMMAND);
        SendMsgToTray(2, 1);
        puts("SU start");
    }
}
