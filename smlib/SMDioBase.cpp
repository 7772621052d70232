/*
 * Turns the channel values a digital driver leaves in m_aVal into channel states, a status text
 * and stored rows, and resolves the channel names used along the way. RegDb comes first: it
 * registers the type, lets ChkDef write its definitions and then loads the names into m_mapNote.
 * After each poll DataUpd settles state, snapshot and sid, has UpdSt write the channel states and
 * the text, and stores the row last. GetNoteX reads the name map for both UpdSt and VarEval.
 */
#include "SMDioBase.h"

#include <stdlib.h>
#include <string.h>

#include "IDbBase.h"
#include "SMDioTable.h"
#include "SMFormat.h"

// The index is the channel number, as in m_aVal, so the order must not change: DIO_COLS(13) takes
// Dio and D01 to D12.
const char* const kDioCols[] = {
    "Dio", "D01", "D02", "D03", "D04", "D05", "D06", "D07", "D08", "D09", "D10",
    "D11", "D12", "D13", "D14", "D15", "D16", "D17", "D18", "D19", "D20", "D21",
    "D22", "D23", "D24", "D25", "D26", "D27", "D28", "D29", "D30", "D31", "D32",
};
const int kDioNCols = SM_COUNT(kDioCols);

namespace {

// DetailMode of a record whose channel rows are keyed by sid, type and field;
// any other keys them by SIDD and field.
const int kRowsBySidType = 2;
// Device 2, field 5 has key 2005, and a type-wide name (SID 0) has the bare field number 5. Fields
// must stay below 1000, or they would run into the next SID's keys.
const long long kNoteKeyStride = 1000;

// n after an optional sign and the digits that follow, 0 without digits;
// large numbers stop growing once out of any channel's range.
int ChannelNumber(const char* text) {
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    // The limit is tested before each digit, so n ends at 9999999 at most and fits an int. "12x"
    // gives 12; "-3" gives -3, which VarEval rejects.
    long long n = 0;
    for (; *text >= '0' && *text <= '9' && n < 1000000; text++) n = n * 10 + (*text - '0');
    return static_cast<int>(negative ? -n : n);
}

}  // namespace

CSMDioBase::CSMDioBase(const tagSMProfile& profile)
    : CSMBase(profile), m_aVal(), m_nChan(8), m_nAlmChan(8), m_clearOnFail(true) {
    m_pData = m_aVal;
}

CSMDioBase::~CSMDioBase() {}

// The names are loaded after ChkDef so that they come from the definitions as it leaves them.
// ChkDef is virtual, so a driver's own rows are written here too.
int CSMDioBase::RegDb(IDbBase* db, int force) {
    if (db == NULL) return 0;
    RegType(db);
    ChkDef(db, force);
    LoadNames(db);
    return 0;
}

int CSMDioBase::ChkDef(IDbBase* db, int force) {
    if (NeedDef(db, force) == 0) return 0;
    return WriteDefs(db, m_pProfile->defs, m_pProfile->nDefs, 1);
}

void CSMDioBase::LoadNames(IDbBase* db) {
    char sql[256];
    SMFormat(sql, sizeof sql,
             "select SID,Fld,ANote from tbSMDef  where Type=%d union all select SID,Fld,ANote "
             "from tbSMDefVal where Type=%d order by SID,Fld",
             m_type, m_type);
    const int h = db->Query(sql, 0);
    if (h < 0) return;
    for (; !db->IsEOF(h); db->MoveNext(h)) {
        const char* note = db->GetStr(h, "ANote");
        // A row without a note adds no entry, so GetNoteX falls back from the device's name to the
        // type-wide one, then to "DI n".
        if (note == NULL || note[0] == '\0') continue;
        const long long key =
            static_cast<long long>(db->GetInt(h, "SID")) * kNoteKeyStride + db->GetInt(h, "Fld");
        m_mapNote[key] = note;
    }
    db->Close(h);
}

int CSMDioBase::ChkDb(tagSMItem* item) {
    if (m_pDb == NULL) return 0;
    return CSMBase::ChkDb(item);
}

intptr_t CSMDioBase::DataVal(int fld) {
    // m_nData is set by each driver, so the array's end is checked on its own: with m_nData at 33,
    // field 33 would lie past the last value.
    return fld >= 0 && fld <= m_nData && fld < DIO_NVALS ? m_aVal[fld] : -1;
}

std::string CSMDioBase::GetNoteX(int n, int sid) {
    std::string name = "DI " + std::to_string(n);
    auto it = m_mapNote.find(n);
    if (it != m_mapNote.end()) name = it->second;
    if (sid > 0) {
        it = m_mapNote.find(static_cast<long long>(sid) * kNoteKeyStride + n);
        if (it != m_mapNote.end()) name = it->second;
    }
    return name;
}

// io is both the key and the result buffer, and must hold SM_VAREVAL_SIZE bytes. The channel
// number is parsed before the text overwrites it: ".D3" reads m_aVal[3]. Channel 0, the raw word,
// is refused.
int CSMDioBase::VarEval(char* io) {
    if (io == NULL || io[0] == '\0') return -1;
    const char kind = io[1];
    const int n = ChannelNumber(io + 2);
    if (n < 1 || n > m_nData || n >= DIO_NVALS) return -1;
    if (kind == 'D') return SMCopyCut(io, SM_VAREVAL_SIZE, m_aVal[n] != 0 ? "告警" : "正常");
    if (kind == 'N') return SMCopyEllipsis(io, SM_VAREVAL_SIZE, GetNoteX(n, 0).c_str());
    return -1;
}

void CSMDioBase::UpdSt(int flags, int* almBits, int sid) {
    if (m_pDb == NULL) return;
    const int state = StoreState(flags, almBits);
    const int type = GetType();
    // This update has no Fld condition, so it also reaches channel rows keyed by the same sid and
    // type. It must run before the loop, which then gives those rows their own states.
    if (m_pItem != NULL && m_pItem->DetailDev != 0)
        ExecF(m_pDb, "update tbSubSysDetail set LastUpd=%s,State=%d where sid=%d and type=%d",
              SM_SQL_NOW, state, sid, type);
    const bool bySidType = m_pItem != NULL && m_pItem->DetailMode == kRowsBySidType;
    std::string listed;
    for (int j = 1; j <= m_nChan && j < DIO_NVALS; j++) {
        // Only an alarm is split by channel: with just bit 3 set, channel 3 gets the alarm and the
        // others OK. Any other state, or an alarm without bits, goes to all channels alike.
        const int chan = state == SM_STATE_ALARM && almBits != NULL && !AlmBit(almBits, j)
                             ? SM_STATE_OK
                             : state;
        if (bySidType)
            ExecF(m_pDb,
                  "update tbSubSysDetail set LastUpd=%s,State=%d where sid=%d and type=%d and "
                  "Fld=%d",
                  SM_SQL_NOW, chan, sid, type, j);
        else
            ExecF(m_pDb,
                  "update tbSubSysDetail set LastUpd=%s,State=%d where SIDD=%d and Fld=%d",
                  SM_SQL_NOW, chan, sid, j);
        // With twelve channels of which ten are inputs, unnamed channels 2 and 11 in alarm give
        // "DI 2:告警 DI 11:关闭 (其他正常)".
        if (chan == SM_STATE_ALARM)
            listed += GetNoteX(j, sid) + (j <= m_nAlmChan ? ":告警 " : ":关闭 ");
    }
    const std::string text = state == SM_STATE_NODATA ? "(故障)"
                             : listed.empty()         ? "(全部正常)"
                                                      : listed + "(其他正常)";
    char brief[SM_BRIEF_SIZE];
    SMCopyEllipsis(brief, sizeof brief, text.c_str());
    ExecF(m_pDb, "update tbSMBrief set LastUpd=%s,St=%d,Brief='%q' where sid=%d", SM_SQL_NOW,
          state, brief, sid);
}

int CSMDioBase::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    // Clearing comes before StoreRow, so a failed poll stores zeros instead of the last good
    // values, unless the driver has turned m_clearOnFail off.
    if (almBits == NULL && m_clearOnFail) memset(m_aVal, 0, sizeof m_aVal);
    // UpdSt and StoreRow must both get the sid that StoreSid returns, or states and values could
    // land under different devices.
    sid = StoreSid(sid);
    UpdSt(flags, almBits, sid);
    return StoreRow(state, snap, m_aVal, sid, his);
}
