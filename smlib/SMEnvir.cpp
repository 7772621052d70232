#include "SMEnvir.h"

#include <stdio.h>

#include "BufHelper.h"
#include "SMClasses.h"
#include "SMFormat.h"

const char kEnvirCreate[] =
    "create table tbEnvir(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
    "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,Tem INTEGER,Hum INTEGER,"
    "iTem INTEGER,iHum INTEGER)";

namespace {

const char* const kDefRows[] = {
    "insert into tbSMDef values(%d,0,1,'Tem',1,'温度值',0,10,6,300,"
    "'最小值|允许最低温度,低于此值告警',380,'最大值|允许最高温度,超过此值告警',0,NULL)",
    "insert into tbSMDef values(%d,0,2,'Hum',1,'湿度值',0,10,6,350,"
    "'最小值|允许最低湿度,低于此值告警',780,'最大值|允许最高湿度,超过此值告警',0,NULL)",
};

const char* const kCols[] = {"Tem", "Hum", "iTem", "iHum"};

const tagSMSchema kSchema = {
    "tbEnvir",
    kEnvirCreate,
    "insert into tbSMType values(%d,%d,'温湿度 %q','485接口,量程...')",
    0x500,
    kDefRows, sizeof kDefRows / sizeof kDefRows[0],
    kCols, sizeof kCols / sizeof kCols[0],
};

const tagSMVar kVars[] = {
    {".温度", 1, 1}, {".Tem", 1, 1}, {".湿度", 2, 1}, {".Hum", 2, 1},
};

// Register maps by the record's Mode; Modes beyond the table read like 2.
struct tagEnvirMap {
    unsigned char fc;
    unsigned short reg;
    bool temFirst;  // the first register holds the temperature
};
const tagEnvirMap kMaps[] = {
    {3, 0, false}, {4, 0, true}, {3, 0, true}, {4, 0, false}, {3, 1, true},
};
const tagEnvirMap kOtherMap = {3, 0, true};

const int kReplyLen = 9;      // address, fc, byte count, two registers, CRC
const int kDefaultWaitMs = 100;

}  // namespace

CSMBase* NewSMEnvir() { return new CSMEnvir(); }

CSMEnvir::CSMEnvir() : CSMBase(0x500), m_tem(0), m_hum(0), m_block() {
    SMCopyCut(m_note, sizeof m_note, "VEK-TH485");
    m_nData = 4;
    m_pData = m_block;
}

CSMEnvir::~CSMEnvir() {}

int CSMEnvir::RegDb(IDbBase* db, int force) { return RegDbSchema(db, force, kSchema); }

int CSMEnvir::ChkDb(tagSMItem* item) { return ChkDbSchema(item, kSchema); }

intptr_t CSMEnvir::DataVal(int fld) {
    if (fld == 1) return m_tem;
    if (fld == 2) return m_hum;
    return -1;
}

int CSMEnvir::DataGet(ISerBase* port, int addr, int waitMs) {
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    const tagEnvirMap& map =
        mode >= 0 && mode < static_cast<int>(sizeof kMaps / sizeof kMaps[0]) ? kMaps[mode]
                                                                             : kOtherMap;
    unsigned char reply[kReplyLen];
    if (!ModBusPoll(port, static_cast<unsigned char>(addr), map.fc, map.reg, 2,
                    waitMs > 4 ? waitMs : kDefaultWaitMs, reply, kReplyLen, kReplyLen))
        return 0;

    const int first = CBufHelper::wdFromBuf(reply + 3);
    const int second = CBufHelper::wdFromBuf(reply + 5);
    m_tem = static_cast<unsigned short>(map.temFirst ? first : second);
    m_hum = static_cast<unsigned short>(map.temFirst ? second : first);
    CBufHelper::wdToBuf(m_block, m_tem);
    CBufHelper::wdToBuf(m_block + 2, m_hum);
    if (m_pItem != NULL) printf("[A%02d] SMEnvir: t=%d  h=%d \r\n", m_pItem->Addr, m_tem, m_hum);
    return 1;
}

int CSMEnvir::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    int state = StoreState(flags, almBits);
    int vals[4] = {0, 0, SM_STATE_NODATA, SM_STATE_NODATA};  // Tem, Hum, iTem, iHum
    if (almBits != NULL) {
        vals[0] = m_tem;
        vals[1] = m_hum;
        vals[2] = AlmBit(almBits, 1) ? SM_STATE_ALARM : SM_STATE_OK;
        vals[3] = AlmBit(almBits, 2) ? SM_STATE_ALARM : SM_STATE_OK;
        if (vals[2] || vals[3]) state = SM_STATE_ALARM;
    }
    sid = StoreSid(sid);

    char brief[SM_BRIEF_SIZE];
    SMFormat(brief, sizeof brief, "温度:%.1f %s,湿度:%.1f %s", vals[0] * 0.1,
             StateSuffix(vals[2]), vals[1] * 0.1, StateSuffix(vals[3]));
    return StoreValues(kSchema, state, 0, vals, sid, his, brief);
}

int CSMEnvir::VarEval(char* io) {
    return VarEvalTable(io, kVars, sizeof kVars / sizeof kVars[0]);
}
