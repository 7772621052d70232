#include "SMAircKtc.h"

#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMEnvir.h"
#include "SMFormat.h"

namespace {

const char* const kDefRows[] = {
    "insert into tbSMDef values(%d,0,1,'StatusV',1,'湿度',0,10,1,0,'环境湿度值',0,'',0,NULL)",
    "insert into tbSMDef values(%d,0,2,'ExceptV',1,'温度',0,10,1,0,'环境温度值',0,'',0,NULL)",
};

// Only these columns of the sensors' table; iTem and iHum stay unwritten.
const char* const kCols[] = {"Tem", "Hum"};

const tagSMSchema kSchema = {
    "tbEnvir",
    kEnvirCreate,
    "insert into tbSMType values(%d,%d,'空调控制 %q','485接口...')",
    0x704,
    kDefRows, sizeof kDefRows / sizeof kDefRows[0],
    kCols, sizeof kCols / sizeof kCols[0],
};

const tagSMVar kVars[] = {
    {".温度", 2, 1}, {".Tem", 2, 1}, {".湿度", 1, 1}, {".Hum", 1, 1},
};

const int kReplyLen = 9;  // address, fc, byte count, two registers, CRC
const int kMinWaitMs = 51;

}  // namespace

CSMBase* NewSMAircKtc() { return new CSMAircKtc(); }

CSMAircKtc::CSMAircKtc() : CSMBase(0x704), m_block(), m_tem(0), m_hum(0) {
    SMCopyCut(m_note, sizeof m_note, "QX-AIRCKTC");
    m_nData = 2;
    m_pData = m_block;
}

CSMAircKtc::~CSMAircKtc() {}

int CSMAircKtc::RegDb(IDbBase* db, int force) { return RegDbSchema(db, force, kSchema); }

int CSMAircKtc::ChkDb(tagSMItem* item) { return ChkDbSchema(item, kSchema); }

intptr_t CSMAircKtc::DataVal(int fld) {
    if (fld == 1) return m_hum;
    if (fld == 2) return m_tem;
    return -1;
}

int CSMAircKtc::DataGet(ISerBase* port, int addr, int waitMs) {
    if (port == NULL || !port->IsOpen()) return 0;
    const unsigned char bus = static_cast<unsigned char>(addr);
    unsigned char reply[kReplyLen];
    const int r = Transact(port, ModBusCmd(bus, 3, 0, 2), waitMs >= kMinWaitMs ? waitMs : 0,
                           reply, kReplyLen);
    if (r < kReplyLen || !RtuReplyOk(reply, r, bus)) return 0;
    m_hum = static_cast<unsigned short>(CBufHelper::wdFromBuf(reply + 3));
    m_tem = static_cast<unsigned short>(CBufHelper::wdFromBuf(reply + 5));
    CBufHelper::wdToBuf(m_block, m_tem);
    CBufHelper::wdToBuf(m_block + 2, m_hum);
    return 1;
}

int CSMAircKtc::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    // A failed poll keeps the last reading in the row; State 2 marks it stale.
    if (almBits == NULL) memset(m_block, 0, sizeof m_block);
    sid = StoreSid(sid);
    const int vals[] = {m_tem, m_hum};

    char brief[SM_BRIEF_SIZE];
    SMFormat(brief, sizeof brief, "温度:%.1f ,湿度:%.1f ", m_tem * 0.1, m_hum * 0.1);
    return StoreValues(kSchema, state, StoreSnap(flags, snapId), vals, sid, his, brief);
}

int CSMAircKtc::DoFunc(ISerBase* port, int, int, void*, int) {
    return port != NULL && port->IsOpen() ? 1 : 0;
}

int CSMAircKtc::VarEval(char* io) {
    return VarEvalTable(io, kVars, sizeof kVars / sizeof kVars[0]);
}
