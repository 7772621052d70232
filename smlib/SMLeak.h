// CSMLeak: cable leak detectors over Modbus RTU (group 0x600, every code but
// the water-level transmitter's); four controller models by the record's
// Mode; table tbLeak.
#ifndef VEK_SMLEAK_H
#define VEK_SMLEAK_H

#include "SMBase0.h"

// The value block, value numbers 1 to 8.
struct tagLeakVals {
    unsigned char kind;    // 1 after maps 0, 1 and 3, 0 after map 2
    unsigned char status;  // 1 leak
    unsigned char lineRB;  // 1 the red/black pair is broken
    unsigned char lineYG;  // 1 the yellow/green pair is broken
    int locate;            // leak position
    int lmd;
    int cable;             // cable length, the unit of locate
    int extra;             // a further map 1 register; never stored
};

class CSMLeak : public CSMBase {
public:
    CSMLeak();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // Writes one holding register: bits 16 to 23 of cmd the function code,
    // bits 0 to 15 the register, the low 16 bits of *(int*)data the value.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    ~CSMLeak() override;

    // addr, fc, reg, count, 2 * count bytes of data, CRC in m_cmd: the frame
    // length, 0 when it does not fit m_cmd.
    int ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                   unsigned short count, const unsigned char* data);

    tagLeakVals m_vals;

private:
    int Map0(ISerBase* port, int addr, int wait);
    int Map1(ISerBase* port, int addr, int wait);
    int Map2(ISerBase* port, int addr, int wait);
    int Map3(ISerBase* port, int addr, int wait);
    // The cable length of Param1 into a map 1 controller, once.
    void ProgramCable(ISerBase* port, int addr, int wait);
};

#endif
