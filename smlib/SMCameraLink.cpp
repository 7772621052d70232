/*
 * Sends one serial camera command, judges the reply by its first bytes, and gathers longer data in
 * a loop of bounded reads. CamTransact runs write, pause, read and verdict in that order and
 * leaves the verdict to CamAccepted. CamReadAll stands apart and judges nothing.
 */
#include "SMCameraLink.h"

#include <string.h>

#include "ISerBase.h"
#include "SMClock.h"

bool CamAccepted(const unsigned char* reply, int got, const tagCamRules& rules) {
    if (got < rules.need) return false;
    for (int i = 0; i < rules.nHeads; i++) {
        const tagCamHead& h = rules.heads[i];
        if (got >= h.len && memcmp(reply, h.bytes, static_cast<size_t>(h.len)) == 0) return true;
    }
    return false;
}

CamVerdict CamTransact(ISerBase* port, const unsigned char* request, int len,
                       const tagCamRules& rules, unsigned char* reply, int* got, int* wrote) {
    *got = 0;
    if (port == NULL) return CAM_WRITE_FAILED;
    int w = -1;
    // A count of 0 or less still gives one attempt, and a retry sends the whole request again, not
    // the unsent rest.
    for (int i = 0; i < (rules.writes > 1 ? rules.writes : 1) && w != len; i++)
        w = port->Write(request, len);
    if (wrote != NULL) *wrote = w;
    if (w != len) return CAM_WRITE_FAILED;
    SMSleepMs(rules.sleepMs);
    const int r = port->Read(reply, rules.max, rules.wait);
    *got = r > 0 && r <= rules.max ? r : 0;
    if (*got == 0) return CAM_NO_REPLY;
    return CamAccepted(reply, *got, rules) ? CAM_OK : CAM_REJECTED;
}

int CamReadAll(ISerBase* port, unsigned char* buf, int size, int chunk) {
    int got = 0;
    while (got < size) {
        const int want = size - got < chunk ? size - got : chunk;
        const int r = port->Read(buf + got, want, 0);
        if (r <= 0 || r > want) break;
        got += r;
    }
    return got;
}
