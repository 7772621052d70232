// CSMAirc: infrared controller of two air-conditioning units on RS-485, a
// Modbus RTU dialect with vendor function codes 9 (read), 11 and 8
// (commands) (type 0x700 and every 0x7xx code but 0x704); table tbAirc.
#ifndef VEK_SMAIRC_H
#define VEK_SMAIRC_H

#include "SMBase0.h"

// One unit's values, value numbers 1 to 11 (unit 2: 12 to 22).
struct tagAircUnit {
    unsigned short sfkwd;   // supply-air temperature, 0.01 °C
    unsigned short hfkwd;   // return-air temperature, 0.01 °C
    unsigned char ct;       // set temperature
    unsigned char ht;       // upper temperature limit
    unsigned char lt;       // lower temperature limit
    unsigned char ot;       // always 0
    unsigned char dl;       // current, 0.01 A
    unsigned char hdl;      // current upper limit
    unsigned short ldl;     // current lower limit
    unsigned char statusV;  // 0 off, 1 cooling, 2 heating
    unsigned char exceptV;  // exception code
};

// The value block: the two units, Di1, Di2, Do1, Do2 (23 to 26) and the
// vendor read's byte (27, stored nowhere).
struct tagAircBlock {
    tagAircUnit unit[2];
    unsigned char dio[4];
    unsigned char vendor;
};

#define AIRC_NVALS 26
#define AIRC_VAL_VENDOR 27

class CSMAirc : public CSMBase {
public:
    CSMAirc();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // cmd: register in bits 0-15, function code in bits 16-23; data: int.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    int VarEval(char* io) override;
    ~CSMAirc() override;

    // Frame in m_cmd: addr, fc, reg, count (big-endian), count data bytes
    // (no byte count), CRC. Its length (count + 8), 0 when it does not fit
    // m_cmd.
    int ModBusCmdN(unsigned char addr, unsigned char fc, unsigned short reg,
                   unsigned short count, const unsigned char* data);

    tagAircBlock m_block;

private:
    void SetVal(int fld, int v);
};

#endif
