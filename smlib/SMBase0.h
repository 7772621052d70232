// CSMBase: base class of every driver of the library.
//
// A driver states its own data - a tagSMSchema with its table, type row,
// default definition rows and value columns, a tagSMVar table of VarEval keys,
// its request table - and calls the pattern routines below from its overrides,
// writing out only where it departs from them. SMEnvir.cpp is the model:
//
//   RegDb(db, force)   -> RegDbSchema(db, force, kSchema)
//   ChkDb(item)        -> ChkDbSchema(item, kSchema)
//   DataGet(port, ...) -> ModBusPoll(...) and the driver's decoding
//   DataUpd(...)       -> the driver's row values and status text, then
//                         StoreValues(kSchema, state, snap, vals, sid, his, brief)
//   VarEval(io)        -> VarEvalTable(io, kVars, n)
//
// SQL is formatted into the one shared buffer m_buffer through ExecF and
// QueryIntF: a text between single quotes goes in with %q (its quotes are
// doubled), and a statement that does not fit is not executed but counts as a
// failed statement. Nothing is kept in m_buffer from one call to the next.
#ifndef VEK_SMBASE0_H
#define VEK_SMBASE0_H

#include "ISMBase.h"

// What the common RegDb, ChkDb and DataUpd need to know of a driver's table.
struct tagSMSchema {
    const char* table;           // "tbEnvir"
    const char* create;          // its CREATE text
    const char* typeRow;         // tbSMType insert: %d type, %d group, %q m_note
    int group;                   // group code written with the type row
    const char* const* defRows;  // default tbSMDef rows, each with %d = type
    int nDefRows;
    const char* const* cols;     // value columns after the common prefix
    int nCols;
};

// One VarEval key: io ".Tem" becomes DataVal(fld) / 10^decimals printed with
// that many decimals, or the text DataVal(fld) points to for SM_VAR_TEXT.
struct tagSMVar {
    const char* key;
    int fld;
    int decimals;
};
#define SM_VAR_TEXT (-1)

#define SM_BUFFER_SIZE 8196
// Room for one status text (GBK) before it is quoted into a statement.
#define SM_BRIEF_SIZE 1024

// Mode of GetModBusData.
#define SM_MODBUS_RTU 0
#define SM_MODBUS_TCP 1

class CSMBase : public ISMBase {
public:
    explicit CSMBase(int type);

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
    // the address asked for and a good CRC; TCP replies are not examined.
    int GetModBusData(unsigned char* buf, int max, ISerBase* port, unsigned char addr,
                      unsigned char fc, unsigned short reg, unsigned short count,
                      unsigned short waitMs, unsigned short tid, unsigned short mode);
    // Placeholder of a YD/T 1363 exchange: -1 on bad arguments, else 0; no I/O.
    int GetYdn23Data(unsigned char* buf, int len, ISerBase* port, unsigned char ver,
                     unsigned char adr, unsigned char cid1, unsigned char cid2,
                     unsigned char* info, int infoLen, unsigned char res1,
                     unsigned char res2, int waitMs);
    // "告警:" and the tbSMDef notes of the values whose alarm bit is set, one
    // blank between them; "..." ends the text after the maxn-th note, or in
    // place of the first note that does not fit in outSize bytes. The number
    // of notes written.
    int GetAlmDetail(char* out, const int* almBits, int maxn, int outSize);

    // Modbus RTU reply check shared by every Modbus driver: long enough for a
    // CRC, from slave addr, CRC-16/MODBUS good.
    static bool RtuReplyOk(const unsigned char* reply, int len, unsigned char addr);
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

    // Common RegDb: type row when missing, default definition rows when
    // NeedDef says so; 0 when none were written, else the last row's result.
    int RegDbSchema(IDbBase* db, int force, const tagSMSchema& schema);
    // Common ChkDb: the table in both databases, then the device's rows.
    int ChkDbSchema(tagSMItem* item, const tagSMSchema& schema);

    // Common DataUpd pieces. State of a store: 2 without alarm bits, else 0;
    // flag 0x01 makes it 1.
    static int StoreState(int flags, const int* almBits);
    // *snapId when flag 0x10 is set and snapId is given, else 0.
    static int StoreSnap(int flags, const int* snapId);
    // A negative sid is the current record's.
    int StoreSid(int sid) const;
    // The device's tbSubSysDetail state.
    int UpdSubSys(int state, int sid);
    // The device's row of the driver table: DateUpd, State, SnapID, values.
    int UpdRow(const tagSMSchema& schema, int state, int snap, const int* vals, int sid);
    // The device's tbSMBrief text, with and without its state.
    int UpdBrief(const char* brief, int sid);
    int UpdBriefSt(int state, const char* brief, int sid);
    // A history row in his: SID, DateUpd, State, SnapID, values.
    int InsHis(IDbBase* his, const tagSMSchema& schema, int state, int snap,
               const int* vals, int sid);
    // The whole store sequence: tbSubSysDetail, row, tbSMBrief (with state;
    // skipped when brief is NULL), history. 1 when the row update and the
    // history insert, those of them executed, succeeded last.
    int StoreValues(const tagSMSchema& schema, int state, int snap, const int* vals,
                    int sid, IDbBase* his, const char* brief);

    // Common Modbus RTU poll: port open, purge, request, waitMs, one reply of
    // at most max bytes that must be need bytes or more and pass RtuReplyOk.
    // The reply length, or 0.
    int ModBusPoll(ISerBase* port, unsigned char addr, unsigned char fc,
                   unsigned short reg, unsigned short count, int waitMs,
                   unsigned char* reply, int max, int need);

    // Writes m_cmd[0..len), waits waitMs, reads one reply of at most max
    // bytes (channel's default wait): its length, 0 when none came, -1 on a
    // short or failed write.
    // For drivers whose exchange departs from ModBusPoll.
    int Transact(ISerBase* port, int len, int waitMs, unsigned char* buf, int max);

    // Common VarEval over a key table.
    int VarEvalTable(char* io, const tagSMVar* vars, int n);
};

#endif
