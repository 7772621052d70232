// su_probe: runs one supervision-unit helper in this process and prints what
// the tray would receive. Run under `unshare -i`, so that the fixed queue
// key is the probe's own.
//   su_probe start|stop        CSerHelper::SuCtrl(1) or (0)
//   su_probe send FLAG VALUE   SendMsgToTray(FLAG, VALUE)
// Each tray message waiting afterwards: "tray TYPE WPARAM LPARAM BYTES
// zero|data" (whether body bytes 8 on are all zero).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include "SerHelper.h"
#include "SuHelpers.h"

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc == 2 && strcmp(argv[1], "start") == 0)
        CSerHelper::SuCtrl(1);
    else if (argc == 2 && strcmp(argv[1], "stop") == 0)
        CSerHelper::SuCtrl(0);
    else if (argc == 4 && strcmp(argv[1], "send") == 0)
        SendMsgToTray(atoi(argv[2]), atoi(argv[3]));
    else {
        fprintf(stderr, "usage: su_probe start|stop|send FLAG VALUE\n");
        return 2;
    }
    const int q = msgget(SU_TRAY_KEY, 0);
    if (q < 0) return 0;
    static struct {
        long type;
        unsigned char body[SU_TRAY_BODY + 64];
    } msg;
    ssize_t n;
    while ((n = msgrcv(q, &msg, sizeof msg.body, 0, IPC_NOWAIT)) >= 0) {
        unsigned w, l;
        memcpy(&w, msg.body, 4);
        memcpy(&l, msg.body + 4, 4);
        bool zero = true;
        for (ssize_t i = 8; i < n; i++) zero = zero && msg.body[i] == 0;
        printf("tray %ld %u %u %zd %s\n", msg.type, w, l, n, zero ? "zero" : "data");
    }
    return 0;
}
