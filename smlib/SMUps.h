// CSMUps: UPS units of the Q1 ASCII protocol (type 0x300 and every 0x3xx
// code without a class of its own); table tbUps.
#ifndef VEK_SMUPS_H
#define VEK_SMUPS_H

#include "SMUpsCommon.h"

// DoFunc commands.
#define UPS_CMD_QUIT 1           // "Q\r"
#define UPS_CMD_TEST 8000        // "T\r"
#define UPS_CMD_TEST_MIN 8001    // "Tnn\r": data points to the minutes
#define UPS_CMD_TEST_LOW 8002    // "TL\r"
#define UPS_CMD_TEST_CANCEL 8003 // "CT\r"

class CSMUps : public CSMUpsCommon {
public:
    CSMUps();
    ~CSMUps() override;

    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;

private:
    // Vbatt of the reply's number in hundredths times the battery factor.
    bool Battery(int hundredths, int* vbatt) const;
    void AskPhases(ISerBase* port, int waitMs, int readWaitMs, tagUpsBlock& b);
    void AskRatings(ISerBase* port, int waitMs, int readWaitMs, tagUpsBlock& b);
    void AskIdentity(ISerBase* port, int waitMs, int readWaitMs, tagUpsBlock& b);
};

#endif
