// CSMBase: base class of every driver of the library.
//
// A driver is its profile (tagSMProfile: table, columns, type and definition
// rows, VarEval keys, status text), its poll plan, its decode and what its
// device adds; smlib/README.md shows one. Given a profile, the base runs the
// common pattern itself:
//
//   RegDb(db, force)   type row when missing, default definition rows
//   ChkDb(item)        the table in both databases, then the device's rows
//   VarEval(io)        the profile's keys
//
// and a driver's own code is
//
//   DataGet(port, ...) -> ModbusRead(...) per request and the decode
//   DataUpd(...)       -> StoreState/StoreSnap/StoreSid, the row values and
//                         status text, then StoreValues(...)
//
// SQL is formatted into the one shared buffer m_buffer: a text between
// single quotes goes in with %q (its quotes are doubled), and a statement
// that does not fit is not executed but counts as a failed statement.
// Nothing is kept in m_buffer from one call to the next; replies are read
// into buffers of the call.
#ifndef VEK_SMBASE0_H
#define VEK_SMBASE0_H

#include <map>
#include <memory>

#include "ISMBase.h"
#include "ModbusRtuLink.h"
#include "SMProfile.h"

#define SM_BUFFER_SIZE 8196
// Room for one status text (GBK) before it is quoted into a statement.
#define SM_BRIEF_SIZE 1024

// Mode of GetModBusData.
#define SM_MODBUS_RTU 0
#define SM_MODBUS_TCP 1

// What a driver keeps of one device from one poll to the next (ratings,
// identity, read flags, counters): derive from this, one type per driver.
struct tagSMDevState {
    virtual ~tagSMDevState() {}
};

class CSMBase : public ISMBase {
public:
    explicit CSMBase(int type);
    // Type code and model text from the profile, which runs the common
    // RegDb, ChkDb and VarEval.
    explicit CSMBase(const tagSMProfile& profile);

    // ISMBase, with the defaults every driver inherits.
    int GetType() override;
    const char* GetNote() override;
    int GetMask() override;
    void SetManager(ISMManager* manager) override;
    int RegDb(IDbBase* db, int force) override;
    void SetDb(IDbBase* db, int which) override;
    int ChkDb(tagSMItem* item) override;
    int DataSize() override;
    void* Data() override;
    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    int DoFunc(int cmd, void* data, int len) override;
    int DoItem(tagSMItem* item, int reserved) override;
    int VarEval(char* io) override;

    virtual ~CSMBase();
    // 1 when the type's default tbSMDef rows must be written; force deletes
    // the existing ones first.
    virtual int NeedDef(IDbBase* db, int force);
    virtual int NeedDefAlm(IDbBase* db, int force);
    // The device's row in table and its tbSMBrief row: 1 done, 0 nothing done.
    virtual int ChkDbDatInit(const char* table, tagSMItem* item);

    // Requests built in m_cmd; their lengths (8 and 12).
    int ModBusCmd(unsigned char addr, unsigned char fc, unsigned short reg,
                  unsigned short count);
    int ModBusTcpCmd(unsigned short tid, unsigned char unit, unsigned char fc,
                     unsigned short reg, unsigned short count);
    // One read transaction; the reply length, or -1. RTU replies must carry
    // the address asked for and a good CRC (an exception reply passes); TCP
    // replies are not examined.
    int GetModBusData(unsigned char* buf, int max, ISerBase* port, unsigned char addr,
                      unsigned char fc, unsigned short reg, unsigned short count,
                      unsigned short waitMs, unsigned short tid, unsigned short mode);
    // Placeholder of a YD/T 1363 exchange, kept as the interface has it:
    // -1 on bad arguments, else 0; no I/O.
    int GetYdn23Data(unsigned char* buf, int len, ISerBase* port, unsigned char ver,
                     unsigned char adr, unsigned char cid1, unsigned char cid2,
                     unsigned char* info, int infoLen, unsigned char res1,
                     unsigned char res2, int waitMs);
    // "告警:" and the tbSMDef notes of the values whose alarm bit is set, one
    // blank between them; "..." ends the text after the maxn-th note, or in
    // place of the first note that does not fit in outSize bytes. The number
    // of notes written.
    int GetAlmDetail(char* out, const int* almBits, int maxn, int outSize);

    // Bit n-1 of the alarm-bit array: value n is in alarm.
    static bool AlmBit(const int* almBits, int n);
    // "(告警)" for 1, "(故障)" for 2, "(正常)" otherwise.
    static const char* StateSuffix(int state);

    static char m_buffer[SM_BUFFER_SIZE];

    int m_type;
    int m_nData;
    ISMManager* m_pManager;
    IDbBase* m_pDb;
    IDbBase* m_pDbHis;
    tagSMItem* m_pItem;
    void* m_pData;
    char m_note[32];
    unsigned char m_cmd[64];

protected:
    // SQL formatted into m_buffer (see SMFormat.h for %q). ExecF gives the
    // Exec result, -1 when db is NULL or the statement does not fit.
    int ExecF(IDbBase* db, const char* fmt, ...);
    // QueryInt of the statement; -1 when db is NULL or it does not fit.
    int QueryIntF(IDbBase* db, const char* fmt, ...);

    // The common DataUpd pieces. State of a store: 2 without alarm bits,
    // else 0; flag 0x01 makes it 1.
    static int StoreState(int flags, const int* almBits);
    // *snapId when flag 0x10 is set and snapId is given, else 0.
    static int StoreSnap(int flags, const int* snapId);
    // A negative sid is the current record's.
    int StoreSid(int sid) const;
    // The whole store sequence on the profile's table: tbSubSysDetail, the
    // row, tbSMBrief (with state when briefSt, skipped when brief is NULL),
    // history. 1 when the statements whose results count, of those
    // executed, succeeded last: the row update, the history insert, and the
    // status text when briefCounts. texts, when given, go into the row and
    // the history row after the integer columns.
    int StoreValues(int state, int snap, const int* vals, int sid, IDbBase* his,
                    const char* brief, bool briefSt = true, bool briefCounts = false,
                    const tagSMTexts* texts = NULL);
    // The store of a failed poll that leaves the device's last good reading
    // in its row and status text: tbSubSysDetail, DateUpd, State and SnapID
    // of the row, LastUpd of tbSMBrief, and the history row of vals. Result
    // as StoreValues.
    int StoreKeepingRow(int state, int snap, const int* vals, int sid, IDbBase* his);
    // The row update (current database) and the history row (his) alone:
    // 1 when the last executed succeeded, or when neither was executed.
    int StoreRow(int state, int snap, const int* vals, int sid, IDbBase* his);
    // The history row of vals in his, DateUpd the SQL time expression stamp:
    // the Exec result, -1 when his is NULL or the statement does not fit.
    int InsertHistory(IDbBase* his, int state, int snap, const int* vals, int sid,
                      const char* stamp = SM_SQL_NOW, const tagSMTexts* texts = NULL);
    // The profile's status text over vals into out.
    int BriefOf(char* out, int size, const int* vals) const;

    // One Modbus RTU transaction of the read request (addr, fc, reg, count)
    // under rules, read into reply (at most max bytes): the length of the
    // reply taken, or 0. *why, when given, says which check failed. The
    // driver library's clock seam makes the pause.
    int ModbusRead(ISerBase* port, unsigned char addr, unsigned char fc, unsigned short reg,
                   unsigned short count, const tagMbRules& rules, unsigned char* reply,
                   int max, MbVerdict* why = NULL);
    // The same for the request already built in m_cmd (len bytes).
    int ModbusExchange(ISerBase* port, int len, const tagMbRules& rules, unsigned char* reply,
                       int max, MbVerdict* why = NULL);

    // The state the driver keeps of device sid (negative: the current
    // record's), made on first use; NULL without a device. A driver keeps
    // one state type T.
    template <class T>
    T* DevState(int sid = -1) {
        sid = StoreSid(sid);
        if (sid < 0 && m_pItem == NULL) return NULL;
        std::unique_ptr<tagSMDevState>& slot = m_devStates[sid];
        if (dynamic_cast<T*>(slot.get()) == NULL) slot.reset(new T());
        return static_cast<T*>(slot.get());
    }

    // The profile's type row in db when the type has none.
    void RegType(IDbBase* db);
    // Definition rows in group (the Grp column), in order: the last row's
    // result, 0 when there are none.
    int WriteDefs(IDbBase* db, const tagSMDefRow* rows, int n, int group);

    // Common VarEval over a key table.
    int VarEvalTable(char* io, const tagSMVar* vars, int n);

    const tagSMProfile* m_pProfile;

private:
    int UpdSubSys(int state, int sid);
    int ExecBuilt(IDbBase* db, int len);

    std::map<int, std::unique_ptr<tagSMDevState>> m_devStates;
};

#endif
