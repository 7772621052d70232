/*
 * Polls a networked door controller for its latest record, or probes its address when the item's
 * Mode is 1 or 2. PollRecord takes the reply into a local buffer, and a new record reaches m_byRx
 * and the device's kept state after Decode has accepted its time. DataUpd turns the fields into a
 * log entry and hands it to StoreLog, with m_bNew telling whether it is a new one. The fields
 * belong to whichever device was decoded last.
 */
#include "SMCardW.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMCardLink.h"
#include "SMClasses.h"
#include "SMFormat.h"

namespace {

const tagSMProfile kProfile = {
    0xD03, "VEK-WEIGENG", SM_TB_CARD_LOG, kCardLogCols, kCardLogNCols, kCardLogStored,
    kCardLogNStored, "CardW", "485接口...", 0xD00, NULL, 0, NULL, 0, NULL, 0,
};

const unsigned char kStart = 0x17;
const unsigned char kReadRecord = 0xB0;
const unsigned long kLatest = 0xFFFFFFFFul;
// A reply holds the record up to byte 27.
const int kReplyNeed = 28;

// Right for valid BCD alone, so IsBcd comes first: 0x59 is 89, less 6 * 5 gives 59.
int FromBcd(unsigned char v) { return v - 6 * (v / 16); }
bool IsBcd(unsigned char v) { return (v >> 4) <= 9 && (v & 0x0F) <= 9; }

}  // namespace

CSMBase* NewSMCardW() { return new CSMCardW(); }

CSMCardW::CSMCardW()
    : CSMCardLog(kProfile), m_byRx(), m_nRec(0), m_nCard(0), m_byTime(), m_wSt(0), m_wByte12(0),
      m_wByte15(0), m_wDoor(0), m_wByte27(0), m_bNew(0), m_nLen(CARDW_PACKET_LEN) {
    m_nData = 17;
    m_pData = m_byRx;
}

CSMCardW::~CSMCardW() {}

intptr_t CSMCardW::DataVal(int fld) {
    switch (fld) {
    case 1: return m_nRec;
    case 2: return m_nCard;
    case 5: return m_wSt;
    case 6: return m_wByte12;
    case 7: return m_wByte15;
    case 8: return m_wDoor;
    case 9: return m_wByte27;
    case 17: return m_bNew;
    }
    // The record's time has no field number: 3 and 4 give -1 here.
    return -1;
}

// No command is sent; the answer is 1 whatever is asked.
int CSMCardW::DoFunc(ISerBase*, int, int, void*, int) { return 1; }

int CSMCardW::CmdPack(unsigned long sn, int fc, const unsigned char*, int) {
    memset(m_cmd, 0, CARDW_PACKET_LEN);
    m_cmd[0] = kStart;
    m_cmd[1] = static_cast<unsigned char>(fc);
    CBufHelper::dwToBufLH(m_cmd + 4, sn);
    CBufHelper::dwToBufLH(m_cmd + 8, kLatest);
    return CARDW_PACKET_LEN;
}

bool CSMCardW::Decode(int rec, const unsigned char* reply) {
    // All seven bytes are checked before a field is set, so a refused reply leaves the previous
    // record whole.
    for (int i = 0; i < 7; i++)
        if (!IsBcd(reply[20 + i])) return false;
    m_nRec = rec;
    m_wByte12 = reply[12];
    m_wSt = reply[13];
    m_wDoor = reply[14];
    m_wByte15 = reply[15];
    m_nCard = static_cast<int>(CBufHelper::dwFromBufLH(reply + 16));
    for (int i = 0; i < 7; i++) m_byTime[i] = static_cast<unsigned char>(FromBcd(reply[20 + i]));
    m_wByte27 = reply[27];
    return true;
}

int CSMCardW::PollRecord(ISerBase* port, int addr, int waitMs) {
    if (port == NULL) return 0;
    const tagCardRules rules = {waitMs > 0 ? waitMs : 0, CARDW_PACKET_LEN, kReplyNeed, false, false};
    // The step through unsigned int keeps a serial number above 2147483647, which arrives as a
    // negative addr, from being sign-extended where long has 64 bits.
    const int n = CmdPack(static_cast<unsigned long>(static_cast<unsigned int>(addr)), kReadRecord,
                          NULL, 0);
    int got = 0;
    unsigned char reply[CARDW_PACKET_LEN] = {};
    if (CardTransact(port, m_cmd, n, rules, reply, &got) != CARD_OK) return 0;
    const int rec = static_cast<int>(CBufHelper::dwFromBufLH(reply + 8));
    if (rec == LastRec()) {
        const unsigned char* last = LastReply();
        if (last == NULL) m_nRec = rec;
        if (last != NULL && !Decode(rec, last)) return 0;
        memcpy(m_byRx, reply, sizeof reply);
        m_bNew = 0;
        return 1;
    }
    // A time that is no BCD is a garbled reply: nothing of it is kept.
    if (!Decode(rec, reply)) return 0;
    memcpy(m_byRx, reply, sizeof reply);
    KeepRecord(rec, reply, got);
    m_bNew = 1;
    return 1;
}

int CSMCardW::DataGet(ISerBase* port, int addr, int waitMs) {
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    if (mode == 1 || mode == 2) return CardWProbe(m_pItem->AddrStr, mode);
    return PollRecord(port, addr, waitMs);
}

int CSMCardW::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    if (almBits == NULL) memset(m_byRx, 0, sizeof m_byRx);
    const unsigned char* t = m_byTime;
    tagCardEntry entry = {m_nRec, m_nCard, m_wDoor, m_wSt, ""};
    // Bytes 20, 24, 3, 5, 9, 7, 1 give 2024-03-05 09:07:01, which StoreLog also compares to find a
    // record already logged.
    SMFormat(entry.logDate, sizeof entry.logDate, "%02d%02d-%02d-%02d %02d:%02d:%02d", t[0], t[1],
             t[2], t[3], t[4], t[5], t[6]);
    const bool isNew = m_bNew != 0;
    // isNew serves as fullRow too: a repeated record leaves the card columns of the device's row
    // alone.
    const int r = StoreLog(flags, almBits, sid, his, entry, isNew, isNew);
    m_bNew = 0;
    return r;
}
