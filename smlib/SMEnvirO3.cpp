#include "SMEnvirO3.h"

#include <stdio.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"

namespace {

const char* const kDefRows[] = {
    "insert into tbSMDef values(%d,0,1,'O3',1,'气体浓度',0,100,10,00,'最小值,低于此值告警',800,"
    "'最大值,超过此值告警',0,NULL)",
};

const char* const kCols[] = {"O3", "iO3"};

const tagSMSchema kSchema = {
    "tbEnvirO3",
    "create table tbEnvirO3(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,"
    "Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,O3 INTEGER,iO3 INTEGER)",
    "insert into tbSMType values(%d,%d,'臭氧O3 %q','485接口,量程...')",
    0x500,
    kDefRows, sizeof kDefRows / sizeof kDefRows[0],
    kCols, sizeof kCols / sizeof kCols[0],
};

const tagSMVar kVars[] = {{".O3", 1, 0}};

const int kReplyMax = 120;
// Address, function, two value bytes, CRC: the sensor may leave out the
// byte count, and then the value starts at offset 2.
const int kBareReplyLen = 6;
const int kDefaultWaitMs = 500;

}  // namespace

CSMBase* NewSMEnvirO3() { return new CSMEnvirO3(); }

CSMEnvirO3::CSMEnvirO3() : CSMBase(0x50B), m_o3(0), m_block() {
    SMCopyCut(m_note, sizeof m_note, "VEK-O3");
    m_nData = 1;
    m_pData = m_block;
}

CSMEnvirO3::~CSMEnvirO3() {}

int CSMEnvirO3::RegDb(IDbBase* db, int force) { return RegDbSchema(db, force, kSchema); }

int CSMEnvirO3::ChkDb(tagSMItem* item) { return ChkDbSchema(item, kSchema); }

intptr_t CSMEnvirO3::DataVal(int fld) { return fld == 1 ? m_o3 : -1; }

int CSMEnvirO3::DataGet(ISerBase* port, int addr, int waitMs) {
    if (port == NULL || !port->IsOpen()) return 0;
    port->Purge();
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    const unsigned char bus = static_cast<unsigned char>(addr);
    const int len = mode == 0 ? ModBusCmd(bus, 3, 0x224, 1) : ModBusCmd(bus, 3, 5, 2);

    unsigned char reply[kReplyMax];
    const int r = Transact(port, len, waitMs > 100 ? waitMs : kDefaultWaitMs, reply, kReplyMax);
    if (r == -1) return 0;  // short write
    printf("DataGet CO2 \n\r");
    if (r < kBareReplyLen || !RtuReplyOk(reply, r, bus)) return 0;

    const unsigned char* value = reply + (r == kBareReplyLen ? 2 : 3);
    m_block[0] = value[0];
    m_block[1] = value[1];
    const int raw = CBufHelper::wdFromBuf(value);
    m_o3 = static_cast<unsigned short>(mode == 1 ? raw * 10 : raw);
    printf("DataGet CO2 33\n\r");
    return 1;
}

int CSMEnvirO3::DataUpd(int flags, int* almBits, int*, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    int vals[2] = {0, SM_STATE_NODATA};  // O3, iO3
    if (almBits != NULL) {
        vals[0] = m_o3;
        vals[1] = AlmBit(almBits, 1) ? SM_STATE_ALARM : SM_STATE_OK;
    }
    sid = StoreSid(sid);

    char brief[SM_BRIEF_SIZE];
    SMFormat(brief, sizeof brief, "气体浓度:%1.2f ppm%s", vals[0] / 100.0, StateSuffix(vals[1]));
    return StoreValues(kSchema, vals[1] == SM_STATE_ALARM ? SM_STATE_ALARM : state, 0, vals, sid,
                       his, brief);
}

int CSMEnvirO3::VarEval(char* io) {
    return VarEvalTable(io, kVars, sizeof kVars / sizeof kVars[0]);
}
