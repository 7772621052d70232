// CSMCardW: the networked door controller (type 0xD03), addressed by its
// serial number with 64-byte packets; by the record's Mode it either logs
// the controller's latest card record in tbCardLog (SMCardLog.h) or only
// checks that the address in AddrStr is reachable, with ping (Mode 1) or a
// port probe by nmap (Mode 2).
#ifndef VEK_SMCARDW_H
#define VEK_SMCARDW_H

#include "SMCardLog.h"

#define CARDW_PACKET_LEN 64

class CSMCardW : public CSMCardLog {
public:
    CSMCardW();

    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    ~CSMCardW() override;

    // The record request for serial number sn in m_cmd: CARDW_PACKET_LEN.
    int CmdPack(unsigned long sn, int fc, const unsigned char* data, int len);

    unsigned char m_byRx[CARDW_PACKET_LEN];  // the last reply taken
    int m_nRec;
    int m_nCard;
    unsigned char m_byTime[7];  // century, year, month, day, hour, minute, second
    unsigned short m_wSt;
    unsigned short m_wByte12;
    unsigned short m_wByte15;
    unsigned short m_wDoor;
    unsigned short m_wByte27;
    int m_bNew;
    int m_nLen;

private:
    int PollRecord(ISerBase* port, int addr, int waitMs);
    // The record fields of reply; false when its time is no BCD.
    bool Decode(int rec, const unsigned char* reply);
};

// The reachability probe of an address text "host" or "host:port:...":
// mode 1 pings the host, mode 2 probes the port with nmap. 1 reachable, 0
// not, or the text is refused (no tool starts then).
int CardWProbe(const char* addrStr, int mode);

#endif
