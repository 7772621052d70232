/*
 * Polls a door reader for its latest card record and logs it. DataGet sends the request through
 * CardTransact, which fills m_byRx when it takes the reply; Decode then spreads the record over
 * the fields that DataVal hands out and DataUpd writes through StoreLog. One object may serve
 * several devices in turn, so the number and reply of the last record are kept per device in the
 * base class. DataUpd belongs after DataGet, since m_bNew passes between them.
 */
#include "SMCardA.h"

#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "CardId", "卡号", 1, 0, 0, "卡ID|允许卡ID范围 小值", 0, "卡ID|允许卡ID范围 大值"},
    {17, "CardFound", "进出", 1, 1, 0, "1有人进出", 0, ""},
};

const tagSMProfile kProfile = {
    0xD00, NULL, SM_TB_CARD_LOG, kCardLogCols, kCardLogNCols, kCardLogStored, kCardLogNStored,
    "CardA", "485接口...", 0xD01, kDefs, SM_COUNT(kDefs), NULL, 0, NULL, 0,
};

const int kLatestRecord = 0x1081;
const int kCheckedCommand = 0x109D;
const int kMinWaitMs = 200;
const int kCommandWaitMs = 100;

}  // namespace

CSMBase* NewSMCardA() { return new CSMCardA(); }

CSMCardA::CSMCardA()
    : CSMCardLog(kProfile), m_byRx(), m_nRec(0), m_nCard(0), m_nDate(0), m_nTime(0), m_wSt(0),
      m_wWord15(0), m_wByte25(0), m_wDoor(0), m_wByte28(0), m_bNew(0), m_nLen(CARD_FRAME_LEN) {
    m_nData = 17;
    m_pData = m_byRx;
}

CSMCardA::~CSMCardA() {}

intptr_t CSMCardA::DataVal(int fld) {
    switch (fld) {
    case 1: return m_nRec;
    case 2: return m_nCard;
    case 3: return m_nDate;
    case 4: return m_nTime;
    case 5: return m_wSt;
    case 6: return m_wWord15;
    case 7: return m_wByte25;
    case 8: return m_wDoor;
    case 9: return m_wByte28;
    case 17: return m_bNew;
    }
    // Fields 10 to 16 are bytes 5 to 11 of the last reply taken, so after DoFunc they show the
    // command's reply, not the record's.
    return fld >= 10 && fld <= 16 ? m_byRx[fld - 5] : -1;
}

int CSMCardA::CmdPack(int addr, int cmd, const unsigned char* data, int len) {
    return CardFramePack(m_cmd, addr, cmd, data, len);
}

int CSMCardA::ChkPack(const unsigned char* reply, int len) { return CardFrameOk(reply, len) ? 1 : 0; }

int CSMCardA::DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) {
    if (port == NULL || !port->IsOpen()) return 0;
    const tagCardRules rules = {kCommandWaitMs, CARD_FRAME_LEN, CARD_FRAME_LEN, true, true};
    const int n = CmdPack(addr, cmd, static_cast<const unsigned char*>(data), len);
    if (CardTransact(port, m_cmd, n, rules, m_byRx) != CARD_OK) return 0;
    return cmd != kCheckedCommand || m_byRx[5] == 0 ? 1 : 0;
}

void CSMCardA::Decode(int rec, const unsigned char* reply) {
    m_nRec = rec;
    // With 12 in byte 19 and 34567 in the word at 17 the card number is 1234567.
    m_nCard = reply[19] * 100000 + CBufHelper::wdFromBufLH(reply + 17);
    m_wSt = reply[20];
    const int date = CBufHelper::wdFromBufLH(reply + 21);
    const int time = CBufHelper::wdFromBufLH(reply + 23);
    // The word 0x306F holds 24, 3 and 15: 2024-03-15.
    m_nDate = ((date >> 9) + 2000) << 16 | ((date >> 5) & 0x0F) << 8 | (date & 0x1F);
    // Seconds come halved to fit five bits: 0x6DBD holds 13, 45 and 29, which is 13:45:58.
    m_nTime = (time >> 11) << 16 | ((time >> 5) & 0x3F) << 8 | (time & 0x1F) * 2;
    m_wWord15 = static_cast<unsigned short>(CBufHelper::wdFromBufLH(reply + 15));
    m_wByte25 = reply[25];
    m_wDoor = reply[26];
    m_wByte28 = reply[28];
}

int CSMCardA::DataGet(ISerBase* port, int addr, int waitMs) {
    if (port == NULL || !port->IsOpen()) return 0;
    // A wait of 200 or less becomes no pause at all; 201 pauses 201 ms.
    const tagCardRules rules = {waitMs > kMinWaitMs ? waitMs : 0, CARD_FRAME_LEN, CARD_FRAME_LEN,
                                true, true};
    const int n = CmdPack(addr, kLatestRecord, NULL, 0);
    const CardVerdict v = CardTransact(port, m_cmd, n, rules, m_byRx);
    if (v == CARD_WRITE_FAILED) return 0;
    if (v != CARD_OK) {
        printf("CSMCardA::DataGet false\r\n");
        return 0;
    }
    const int rec = static_cast<int>(CBufHelper::dwFromBufLH(m_byRx + 12) & 0xFFFFFF);
    const unsigned char* last = LastReply();
    if (rec == LastRec()) {
        m_bNew = 0;
        // The fields may hold another device's record by now, so they are rebuilt from this
        // device's kept reply, not left as they are.
        Decode(rec, last != NULL ? last : m_byRx);
        printf("CSMCardA::DataGet ok 0\r\n");
        return 1;
    }
    m_bNew = 1;
    KeepRecord(rec, m_byRx, CARD_FRAME_LEN);
    Decode(rec, m_byRx);
    printf("CSMCardA::DataGet ok 1 cid=%d st=%d r=%02x b=%02x\r\n", m_nCard, m_wSt, m_wByte25,
           m_wDoor);
    return 1;
}

int CSMCardA::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    tagCardEntry entry = {m_nRec, m_nCard, m_wDoor, m_wSt, ""};
    SMFormat(entry.logDate, sizeof entry.logDate, "%d-%02d-%02d %02d:%02d:%02d", m_nDate >> 16,
             (m_nDate >> 8) & 0xFF, m_nDate & 0xFF, m_nTime >> 16, (m_nTime >> 8) & 0xFF,
             m_nTime & 0xFF);
    const int r = StoreLog(flags, almBits, sid, his, entry, m_bNew != 0, true);
    // Cleared so that a second DataUpd without a new DataGet adds no history row.
    m_bNew = 0;
    return r;
}
