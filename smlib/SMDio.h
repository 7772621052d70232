// CSMDio: the controller's own digital inputs (type 0x900 and every 0x9xx
// code without a class of its own). By the record's Mode: 0 (or no record)
// the digital-I/O channel's two bytes, eight inputs and four outputs; 1 the
// GPIO device's 24 inputs (SMGpio.h); any other Mode reads nothing.
#ifndef VEK_SMDIO_H
#define VEK_SMDIO_H

#include "SMDioBase.h"

class CSMDio : public CSMDioBase {
public:
    CSMDio();

    int GetMask() override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    // The base's store, keeping the last values when the poll failed; eight
    // channels are stored as states (sixteen for the GPIO source).
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    ~CSMDio() override;

private:
    int ReadChannel(ISerBase* port);
    int ReadGpio();
};

#endif
