// CSMUpsEast: UPS units of the Q1 dialect with the battery query "G1" and
// the three-phase query "G3" (type 0x306); table tbUps.
#ifndef VEK_SMUPSEAST_H
#define VEK_SMUPSEAST_H

#include "SMUpsCommon.h"

class CSMUpsEast : public CSMUpsCommon {
public:
    CSMUpsEast();
    ~CSMUpsEast() override;

    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // Command 1 sends "Q\r"; any other sends nothing.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;

    // Numbers in tenths, "+" a separator too.
    int GetVals(int* values, const char* text, int& pos, int len, int count);

private:
    // A follow-up query whose reply (at most max bytes) starts with head:
    // count when its count numbers were read into num, else 0.
    int Ask(ISerBase* port, const char* query, const char* head, int max, int beforeMs,
            int readWaitMs, int count, int* num);
};

#endif
