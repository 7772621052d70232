/*
 * Supplies the behaviour that device drivers inherit: registering their type, keeping their
 * database rows, listing alarms, exchanging Modbus frames and answering variable queries. What
 * differs between drivers comes from the profile given at construction, whose table name,
 * definition rows, variables and brief layout feed the SQL builders. The host sets the databases
 * with SetDb and the current record with DoItem before the calls that rely on them. Statements are
 * built in the static m_buffer and executed at once, so the next statement of any driver
 * overwrites the last, and two threads must not build SQL at the same time.
 */
#include "SMBase0.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "BufHelper.h"
#include "IDbBase.h"
#include "ISerBase.h"
#include "SMClock.h"
#include "SMFormat.h"

// One buffer for the whole class, not one per object. A pointer into it is good only until the
// next statement is built.
char CSMBase::m_buffer[SM_BUFFER_SIZE];

namespace {

const char kAlmHead[] = "告警:";
const char kAlmMore[] = "...";

}  // namespace

CSMBase::CSMBase(int type)
    : m_type(type),
      m_nData(0),
      m_pManager(NULL),
      m_pDb(NULL),
      m_pDbHis(NULL),
      m_pItem(NULL),
      m_pData(NULL),
      m_pProfile(NULL) {
    // This text is the default; the constructor with a profile replaces it when the profile has a
    // note.
    SMCopyCut(m_note, sizeof m_note, "ISMBase基类");
}

CSMBase::CSMBase(const tagSMProfile& profile) : CSMBase(profile.type) {
    if (profile.note != NULL) SMCopyCut(m_note, sizeof m_note, profile.note);
    // The address is kept, not a copy, so the profile must outlive the object. The drivers pass
    // constants with static lifetime.
    m_pProfile = &profile;
}

CSMBase::~CSMBase() {}

int CSMBase::GetType() { return m_type; }
const char* CSMBase::GetNote() { return m_note; }
int CSMBase::GetMask() { return 0; }
void CSMBase::SetManager(ISMManager* manager) { m_pManager = manager; }

// Type row when missing, default definition rows when NeedDef says so; 0
// when none were written, else the last row's result.
int CSMBase::RegDb(IDbBase* db, int force) {
    if (m_pProfile == NULL || db == NULL) return 0;
    RegType(db);
    if (NeedDef(db, force) == 0) return 0;
    return WriteDefs(db, m_pProfile->defs, m_pProfile->nDefs, 1);
}

void CSMBase::RegType(IDbBase* db) {
    // The row is written only on a count of exactly 0. QueryIntF gives -1 when it has no statement
    // or database, and that must not lead to an insert.
    if (QueryIntF(db, "select count(*) from tbSMType where Type=%d", m_type) == 0)
        ExecBuilt(db, SMTypeRowSql(m_buffer, sizeof m_buffer, *m_pProfile, m_type, m_note));
}

// Each row is tried even after a failure, and the result is that of the last one; with n = 0 it is
// 0.
int CSMBase::WriteDefs(IDbBase* db, const tagSMDefRow* rows, int n, int group) {
    int result = 0;
    for (int i = 0; i < n; i++)
        result = ExecBuilt(db, SMDefRowSql(m_buffer, sizeof m_buffer, rows[i], m_type, group));
    return result;
}

void CSMBase::SetDb(IDbBase* db, int which) {
    if (which == 1)
        m_pDbHis = db;
    else
        m_pDb = db;
}

// The table in both databases, then the device's rows.
int CSMBase::ChkDb(tagSMItem* item) {
    // One database is enough here, as a missing one is skipped in the loop. The rows of a device,
    // however, need m_pDb, and ChkDbDatInit returns 0 without it.
    if (m_pProfile == NULL || (m_pDb == NULL && m_pDbHis == NULL)) return 0;
    int created = 0;
    IDbBase* const dbs[] = {m_pDb, m_pDbHis};
    for (IDbBase* db : dbs)
        if (db != NULL && !db->TableExists(m_pProfile->table))
            created = ExecBuilt(db, SMCreateSql(m_buffer, sizeof m_buffer, *m_pProfile));
    // Exec's 0 counts as success and is turned into this method's 1. If both tables had to be
    // created, created holds the result of the second.
    if (item == NULL) return created == 0 ? 1 : 0;
    return ChkDbDatInit(m_pProfile->table, item);
}
int CSMBase::DataSize() { return m_nData; }
void* CSMBase::Data() { return m_pData; }
intptr_t CSMBase::DataVal(int) { return -1; }
int CSMBase::DataGet(ISerBase*, int, int) { return 0; }
int CSMBase::DataUpd(int, int*, int*, int, IDbBase*) { return 0; }
int CSMBase::DoFunc(ISerBase*, int, int, void*, int) { return 0; }

int CSMBase::DoFunc(int cmd, void* data, int len) {
    // The short form depends on a record set earlier by DoItem and on that record having a
    // channel; otherwise it returns 0 without calling the driver.
    if (m_pItem == NULL || m_pItem->pSer == NULL) return 0;
    return DoFunc(m_pItem->pSer, m_pItem->Addr, cmd, data, len);
}

int CSMBase::DoItem(tagSMItem* item, int) {
    // The pointer is stored as given, so the record has to stay alive while the driver may still
    // use it.
    m_pItem = item;
    return 1;
}

int CSMBase::VarEval(char* io) {
    if (m_pProfile == NULL) return -1;
    return VarEvalTable(io, m_pProfile->vars, m_pProfile->nVars);
}

// --- SQL -------------------------------------------------------------------

namespace {

// The statement in m_buffer, or NULL when it does not fit.
const char* FormatSql(const char* fmt, va_list ap) {
    // A negative length from the formatter becomes NULL, so that a statement cut short is never
    // executed.
    return SMFormatV(CSMBase::m_buffer, sizeof CSMBase::m_buffer, fmt, ap) < 0 ? NULL
                                                                             : CSMBase::m_buffer;
}

}  // namespace

// Formats into m_buffer, so no argument may point into that buffer. The result is Exec's own, or
// -1 without a database or a complete statement.
int CSMBase::ExecF(IDbBase* db, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const char* sql = FormatSql(fmt, ap);
    va_end(ap);
    return db != NULL && sql != NULL ? db->Exec(sql) : -1;
}

int CSMBase::QueryIntF(IDbBase* db, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const char* sql = FormatSql(fmt, ap);
    va_end(ap);
    return db != NULL && sql != NULL ? db->QueryInt(sql) : -1;
}

int CSMBase::NeedDef(IDbBase* db, int force) {
    if (db == NULL) return 0;
    int n = QueryIntF(db, "select count(*) from tbSMDef where Type=%d", m_type);
    // With force the existing rows are deleted and the count is set to 0, which makes the caller
    // write the defaults again. Without force one existing row is enough to leave the definitions
    // alone.
    if (n != 0 && force) {
        ExecF(db, "delete from tbSMDef where Type=%d", m_type);
        n = 0;
    }
    return n == 0 ? 1 : 0;
}

int CSMBase::NeedDefAlm(IDbBase*, int) { return 0; }

int CSMBase::ChkDbDatInit(const char* table, tagSMItem* item) {
    if (m_pDb == NULL || table == NULL || item == NULL) return 0;
    // An existing row gets the current type, port and address but keeps its State and values; a
    // new one starts in SM_STATE_NEW.
    if (QueryIntF(m_pDb, "select count(*) from %s where SID=%d", table, item->SID) != 0)
        ExecF(m_pDb, "update %s set Type=%d,Port=%d,Addr=%d where SID=%d", table, item->Type,
              item->Port, item->Addr, item->SID);
    else
        ExecF(m_pDb, "insert into %s(SID,Type,Port,Addr,DateUpd,State) values(%d,%d,%d,%d,%s,%d)",
              table, item->SID, item->Type, item->Port, item->Addr, SM_SQL_NOW, SM_STATE_NEW);
    // The brief row is only created, never updated here, so a brief already stored survives the
    // check.
    if (QueryIntF(m_pDb, "select count(*) from tbSMBrief where SID=%d", item->SID) == 0)
        ExecF(m_pDb, "insert into tbSMBrief(SID,LastUpd) values(%d,%s)", item->SID, SM_SQL_NOW);
    return 1;
}

// --- store -----------------------------------------------------------------

int CSMBase::StoreState(int flags, const int* almBits) {
    // The alarm flag is tested first and therefore wins even when almBits is NULL.
    if (flags & SM_UPD_ALARM) return SM_STATE_ALARM;
    return almBits == NULL ? SM_STATE_NODATA : SM_STATE_OK;
}

int CSMBase::StoreSnap(int flags, const int* snapId) {
    return (flags & SM_UPD_SNAP) && snapId != NULL ? *snapId : 0;
}

int CSMBase::StoreSid(int sid) const {
    // A negative sid stands for the device's own record. Without a record it is returned
    // unchanged.
    return sid < 0 && m_pItem != NULL ? m_pItem->SID : sid;
}

int CSMBase::UpdSubSys(int state, int sid) {
    // Without a record there is no type to key the row by.
    if (m_pItem == NULL) return -1;
    return ExecF(m_pDb, "update tbSubSysDetail set LastUpd=%s,State=%d where sid=%d and type=%d",
                 SM_SQL_NOW, state, sid, m_pItem->Type);
}

// len is the result of an SQL builder that wrote to m_buffer. As an argument it is evaluated
// before this body runs, so the statement is complete by the time Exec reads it. A negative len
// gives -1 and nothing is executed.
int CSMBase::ExecBuilt(IDbBase* db, int len) {
    return db != NULL && len >= 0 ? db->Exec(m_buffer) : -1;
}

// Writes the subsystem state, the device row, the brief and the history row, in that order. The
// return value follows the last statement that counts: the history insert if his is given, else
// the brief update if briefCounts is set, else the row update. brief and texts must not lie in
// m_buffer, which earlier statements overwrite. With no database at all nothing is written and the
// result is 1.
int CSMBase::StoreValues(int state, int snap, const int* vals, int sid, IDbBase* his,
                         const char* brief, bool briefSt, bool briefCounts,
                         const tagSMTexts* texts) {
    int result = 0;
    if (m_pDb != NULL) {
        UpdSubSys(state, sid);
        result = ExecBuilt(m_pDb, SMUpdRowSql(m_buffer, sizeof m_buffer, *m_pProfile, state, snap,
                                              vals, sid, texts));
        if (brief != NULL) {
            const int r =
                briefSt ? ExecF(m_pDb,
                                "update tbSMBrief set LastUpd=%s,St=%d,Brief='%q' where sid=%d",
                                SM_SQL_NOW, state, brief, sid)
                        : ExecF(m_pDb, "update tbSMBrief set LastUpd=%s,Brief='%q' where sid=%d",
                                SM_SQL_NOW, brief, sid);
            if (briefCounts) result = r;
        }
    }
    if (his != NULL) result = InsertHistory(his, state, snap, vals, sid, SM_SQL_NOW, texts);
    return result == 0 ? 1 : 0;
}

// Refreshes time, state and snapshot of the live row but leaves its values as they are; vals goes
// to the history alone. With his given, its insert decides the result.
int CSMBase::StoreKeepingRow(int state, int snap, const int* vals, int sid, IDbBase* his) {
    int result = 0;
    if (m_pDb != NULL) {
        UpdSubSys(state, sid);
        result = ExecF(m_pDb, "update %s set DateUpd=%s,State=%d,SnapID=%d where sid=%d",
                       m_pProfile->table, SM_SQL_NOW, state, snap, sid);
        ExecF(m_pDb, "update tbSMBrief set LastUpd=%s where sid=%d", SM_SQL_NOW, sid);
    }
    if (his != NULL) result = InsertHistory(his, state, snap, vals, sid);
    return result == 0 ? 1 : 0;
}

// The smallest store: the device row and the history, without the subsystem state or the brief.
int CSMBase::StoreRow(int state, int snap, const int* vals, int sid, IDbBase* his) {
    int result = 0;
    if (m_pDb != NULL)
        result = ExecBuilt(m_pDb, SMUpdRowSql(m_buffer, sizeof m_buffer, *m_pProfile, state, snap,
                                              vals, sid));
    if (his != NULL) result = InsertHistory(his, state, snap, vals, sid);
    return result == 0 ? 1 : 0;
}

int CSMBase::InsertHistory(IDbBase* his, int state, int snap, const int* vals, int sid,
                           const char* stamp, const tagSMTexts* texts) {
    return ExecBuilt(his, SMInsHisSql(m_buffer, sizeof m_buffer, *m_pProfile, state, snap, vals,
                                      sid, stamp, texts));
}

int CSMBase::BriefOf(char* out, int size, const int* vals) const {
    return SMBriefText(out, size, m_pProfile->brief, m_pProfile->nBrief, vals);
}

// --- alarm notes -----------------------------------------------------------

bool CSMBase::AlmBit(const int* almBits, int n) {
    // Bits are numbered from 1, 32 to a word: n = 1 is bit 0 of almBits[0] and n = 33 is bit 0 of
    // almBits[1]. The caller must supply enough words for n, as the length is not known here.
    if (almBits == NULL || n < 1) return false;
    const unsigned word = static_cast<unsigned>(almBits[(n - 1) / 32]);
    return (word >> ((n - 1) % 32)) & 1u;
}

const char* CSMBase::StateSuffix(int state) {
    if (state == SM_STATE_ALARM) return "(告警)";
    if (state == SM_STATE_NODATA) return "(故障)";
    return "(正常)";
}

// Joins the notes of the alarm bits set among fields 1 to m_nData into one line, and returns how
// many notes are in it. out is made empty first, so it is a valid string even when the bits or the
// database are missing.
int CSMBase::GetAlmDetail(char* out, const int* almBits, int maxn, int outSize) {
    if (out == NULL || outSize <= 0) return 0;
    out[0] = '\0';
    if (almBits == NULL || m_pDb == NULL) return 0;
    // Room kept for "..." so a cut list still says that it was cut.
    const int room = outSize - static_cast<int>(sizeof kAlmMore - 1);
    int len = 0;
    int count = 0;
    for (int n = 1; n <= m_nData; n++) {
        if (!AlmBit(almBits, n)) continue;
        char sql[512];
        SMFormat(sql, sizeof sql, "select Note from tbSMDef where Type=%d and Fld=%d", m_type, n);
        const char* note = m_pDb->QueryStr(sql);
        // The append works on a copy of the position. If the note does not fit, next turns
        // negative while len still marks the end of the last whole note, and "..." is written from
        // there. The note that was cut off is not counted.
        int next = len;
        SMAppend(out, room, &next, "%s%s", count == 0 ? kAlmHead : " ", note);
        if (next < 0) {
            SMAppend(out, outSize, &len, "%s", kAlmMore);
            break;
        }
        len = next;
        if (++count >= maxn) {
            SMAppend(out, outSize, &len, "%s", kAlmMore);
            break;
        }
    }
    return count;
}

// --- Modbus ----------------------------------------------------------------

int CSMBase::ModBusCmd(unsigned char addr, unsigned char fc, unsigned short reg,
                       unsigned short count) {
    return CBufHelper::ModBusCmd(m_cmd, addr, fc, reg, count);
}

int CSMBase::ModBusTcpCmd(unsigned short tid, unsigned char unit, unsigned char fc,
                          unsigned short reg, unsigned short count) {
    CBufHelper::wdToBuf(m_cmd, tid);
    CBufHelper::wdToBuf(m_cmd + 2, 0);
    // The length field counts what follows it: unit and function code with one byte each, register
    // and count with two each, 6 in total. With the six bytes before the unit the frame has 12.
    CBufHelper::wdToBuf(m_cmd + 4, 6);
    m_cmd[6] = unit;
    m_cmd[7] = fc;
    CBufHelper::wdToBuf(m_cmd + 8, reg);
    CBufHelper::wdToBuf(m_cmd + 10, count);
    return 12;
}

// Sends the first len bytes of m_cmd, so the command must have been built there just before. The
// verdict belongs to the local link and is copied out before that goes away; a caller that does
// not need it passes NULL.
int CSMBase::ModbusExchange(ISerBase* port, int len, const tagMbRules& rules,
                            unsigned char* reply, int max, MbVerdict* why) {
    CModbusRtuLink link(port, SMSleepMs);
    const int r = link.Transact(m_cmd, len, rules, reply, max);
    if (why != NULL) *why = link.Verdict();
    return r;
}

int CSMBase::ModbusRead(ISerBase* port, unsigned char addr, unsigned char fc, unsigned short reg,
                        unsigned short count, const tagMbRules& rules, unsigned char* reply,
                        int max, MbVerdict* why) {
    return ModbusExchange(port, ModBusCmd(addr, fc, reg, count), rules, reply, max, why);
}

int CSMBase::GetModBusData(unsigned char* buf, int max, ISerBase* port, unsigned char addr,
                           unsigned char fc, unsigned short reg, unsigned short count,
                           unsigned short waitMs, unsigned short tid, unsigned short mode) {
    if (buf == NULL || max <= 0 || port == NULL) return -1;
    // More than four bytes; an RTU reply from the slave asked with a good CRC.
    const bool tcp = mode == SM_MODBUS_TCP;
    // A TCP frame carries no CRC, so neither the CRC nor the address is checked in that mode. tid
    // is used by the TCP command alone.
    const tagMbRules rules = {waitMs, 5, tcp ? 0u : MB_CHECK_ADDR | MB_CHECK_CRC, false};
    const int len = tcp ? ModBusTcpCmd(tid, addr, fc, reg, count) : ModBusCmd(addr, fc, reg, count);
    const int r = ModbusExchange(port, len, rules, buf, max);
    // An empty result and a failure both become -1, so a caller can take a positive value as the
    // reply length.
    return r > 0 ? r : -1;
}

int CSMBase::GetYdn23Data(unsigned char* buf, int len, ISerBase* port, unsigned char,
                          unsigned char, unsigned char, unsigned char, unsigned char*, int,
                          unsigned char, unsigned char, int) {
    return buf == NULL || len <= 0 || port == NULL ? -1 : 0;
}

// --- VarEval ---------------------------------------------------------------

int CSMBase::VarEvalTable(char* io, const tagSMVar* vars, int n) {
    if (io == NULL) return -1;
    for (int i = 0; i < n; i++) {
        if (strcmp(io, vars[i].key) != 0) continue;
        const intptr_t v = DataVal(vars[i].fld);
        if (vars[i].decimals == SM_VAR_TEXT) {
            // For a text field DataVal returns the address of the string as an integer. The values
            // 0 and -1, the latter being the base class's answer for a field it does not have,
            // must not be used as a pointer.
            if (v == -1 || v == 0) return -1;
            return SMCopyCut(io, SM_VAREVAL_SIZE, reinterpret_cast<const char*>(v));
        }
        // The value is an integer scaled by a power of ten: 235 with one decimal is divided once
        // and printed as "23.5", with the result 4.
        double scaled = static_cast<double>(v);
        for (int d = 0; d < vars[i].decimals; d++) scaled /= 10;
        const int n = snprintf(io, SM_VAREVAL_SIZE, "%.*f", vars[i].decimals, scaled);
        // snprintf returns the length the full text would have had, so it is limited to what io
        // really holds.
        return n < SM_VAREVAL_SIZE ? n : SM_VAREVAL_SIZE - 1;
    }
    return -1;
}
