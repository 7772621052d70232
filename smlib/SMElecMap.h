// The power meters' register maps as data: each map is a list of read
// requests, and each request a table that turns registers of its reply into
// values. The few values no table can state (products of several replies,
// sign bits, a decimal code) are short code run after a request's table.
//
// Every reply is taken from the slave asked with the function asked, never
// as an exception, and must hold every register its table and code read;
// replies are CRC-checked unless the map takes them on length alone, and
// then they must hold all the registers asked for.
#ifndef VEK_SMELECMAP_H
#define VEK_SMELECMAP_H

#include "SMElec.h"

// How registers become a number. 32-bit pairs are high word first unless
// named low-word-first; floats are IEEE-754 singles.
enum ElecKind {
    EK_R,     // unsigned 16 bits
    EK_S,     // signed 16 bits
    EK_DW,    // unsigned 32 bits
    EK_SW,    // signed 32 bits, low word first
    EK_SWU,   // unsigned 32 bits, low word first
    EK_QW,    // unsigned 64 bits, highest word first
    EK_F,     // single
    EK_FSW,   // single, low word first
    EK_ABSF,  // single without its sign
};

// Where the record's ratios come in.
enum ElecRatio {
    ER_NONE,
    ER_PT,    // times PT after the quotient
    ER_CT,    // times CT after the quotient (and after mul for floats)
    ER_CTPT,  // the register times CT times PT, before the quotient
};

// One value of a reply. Integer kinds: ((register [x CT x PT]) / div) x mul
// [x PT or CT], in 64 bits and kept to its low 32 bits. Floats: register x
// mul [x CT] / div in single precision. With scale set, double precision:
// [register x mul x CT x PT] x scale [x scale2]. mul and div 0 stand for 1.
// Floats and doubles are truncated toward zero; NaN is 0 and values beyond
// 32 bits saturate.
struct tagElecDecode {
    int val;  // value index (ELEC_*)
    int reg;  // with the map's start register, counted from it
    ElecKind kind;
    int mul = 0;
    int div = 0;
    ElecRatio ratio = ER_NONE;
    double scale = 0;
    double scale2 = 0;
};

// What a map's own code reads: the replies of the poll so far and the
// record's ratios, and where it writes the values.
struct tagElecPoll;
typedef void (*PFN_ElecCode)(tagElecPoll& poll);

// Request flags.
#define ELEC_PURGE 0x01u     // drop what the line holds first
#define ELEC_NO_CRC 0x02u    // taken on its length alone
#define ELEC_WAIT_ARG 0x04u  // the caller's wait when longer than waitMs
#define ELEC_TCP 0x08u       // Modbus TCP framing (MBAP header, no CRC)

struct tagElecRequest {
    unsigned char fc;
    int reg;
    int count;
    unsigned flags;
    int waitMs;
    int bufSize;                  // the reply buffer the meter's map reads into
    const tagElecDecode* decode;  // values of this reply
    int nDecode;
    int codeRegs;                 // registers from reg on that code reads
    PFN_ElecCode code;            // run after the table; NULL for none
};

// How the record's Param1 gives the ratios PT and CT.
enum ElecRatioRule {
    RR_NONE,     // 1 and 1
    RR_BY2000,   // PT (Param1 / 2000) mod 2000, CT Param1 mod 2000, each when above 1
    RR_HALVES,   // PT the upper 16 bits, CT the lower, each when not 0
    RR_CURRENT,  // CT the lower 16 bits when Param1 is above 0
};

struct tagElecMap {
    const tagElecRequest* reqs;
    int nReqs;
    ElecRatioRule ratios;
    // true: the block takes this poll's values (0 for those still to come)
    // after each reply, so that a later failure leaves them; false: only
    // after the last reply.
    bool stepwise;
    // The first register from the record (registers of the map count from
    // it); NULL: as listed.
    int (*start)(const tagSMItem* item);
};

#define ELEC_MAX_REQS 6

struct tagElecPoll {
    const tagSMItem* item;  // NULL without a record
    unsigned pt;
    unsigned ct;
    const tagElecMap* map;
    int start;
    // Replies so far, from their first register's byte on.
    const unsigned char* data[ELEC_MAX_REQS];
    int vals[ELEC_NVALS];  // this poll's values, 0 until decoded
};

// Register reg of reply req (as the request counts it, from the map's start),
// 0 outside what the request asked for.
unsigned ElecReg(const tagElecPoll& poll, int req, int reg);
int ElecSReg(const tagElecPoll& poll, int req, int reg);
unsigned ElecDw(const tagElecPoll& poll, int req, int reg);
// Sets value i of the poll.
void ElecPut(tagElecPoll& poll, int i, long long v);
void ElecPutReal(tagElecPoll& poll, int i, double v);
// The low 32 bits of v, signed.
int ElecLow32(long long v);
// a x b kept to its low 64 bits, as the meters' products never need more.
long long ElecMul(long long a, long long b);

// The map of each Mode of a list.
struct tagElecModeMap {
    int mode;
    tagElecMap map;
};
const tagElecMap* ElecFindMap(const tagElecModeMap* maps, int n, int mode);

// The map of a Mode, NULL for none.
const tagElecMap* ElecMapOf(int mode);
// One list per range of Modes.
const tagElecMap* ElecMaps0To13(int mode);
const tagElecMap* ElecMaps14To25(int mode);
const tagElecMap* ElecMaps26To36(int mode);

// The next Modbus TCP transaction id: one counter for every Mode 13 meter,
// from 1, wrapping from 65535 to 0.
unsigned short ElecNextTcpId();

#define ELEC_TABLE(t) t, SM_COUNT(t)

#endif
