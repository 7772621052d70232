// CSMCardA: door access-control readers on RS-485 (group 0xD00, every code
// but the networked controller's): the latest card record of 34-byte
// frames, logged in tbCardLog (SMCardLog.h).
#ifndef VEK_SMCARDA_H
#define VEK_SMCARDA_H

#include "SMCardLink.h"
#include "SMCardLog.h"

class CSMCardA : public CSMCardLog {
public:
    CSMCardA();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // One command with data (len bytes) to the reader: 1 when its reply is
    // taken (for 0x109D also reply byte 5 is 0).
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    ~CSMCardA() override;

    // The request in m_cmd: CARD_FRAME_LEN.
    int CmdPack(int addr, int cmd, const unsigned char* data, int len);
    // 1 for a whole frame whose sum agrees.
    int ChkPack(const unsigned char* reply, int len);

    unsigned char m_byRx[CARD_FRAME_LEN];  // the last reply taken
    int m_nRec;
    int m_nCard;
    int m_nDate;  // year << 16 | month << 8 | day
    int m_nTime;  // hour << 16 | minute << 8 | second
    unsigned short m_wSt;
    unsigned short m_wWord15;
    unsigned short m_wByte25;
    unsigned short m_wDoor;
    unsigned short m_wByte28;
    int m_bNew;
    int m_nLen;

private:
    // The record fields of reply.
    void Decode(int rec, const unsigned char* reply);
};

#endif
