// CSMDioPd2206: the 12-channel module (type 0x903) of six 220 V inputs,
// four dry-contact inputs and two outputs on Modbus RTU. Its register read
// (function 4) answers one byte per channel; its outputs are written with
// the vendor function 8, whose frames carry no byte count.
#ifndef VEK_SMDIOPD2206_H
#define VEK_SMDIOPD2206_H

#include "SMDioBase.h"

class CSMDioPd2206 : public CSMDioBase {
public:
    CSMDioPd2206();

    int GetMask() override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    // cmd: function code in bits 16-23, register in bits 0-15; only function
    // 8 to registers 0x40 and 0x41 is sent, any other answers 1. data: an
    // int, whose bits 8-15 and 0-7 are the two data bytes.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    // Headings and the twelve channels in their three groups.
    int ChkDef(IDbBase* db, int force) override;
    ~CSMDioPd2206() override;

    // Frame in m_cmd: addr, fc, reg, count (big-endian), 2 x count data
    // bytes (no byte count), CRC. Its length, 0 for a count above 28 (the
    // frame would not fit m_cmd).
    virtual int ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                           unsigned short count, const unsigned char* data);
};

#endif
