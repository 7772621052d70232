// The one runner of every power-meter map: each request through the shared
// Modbus transaction, each reply through its decode table and code, the
// values into the block as the map says.
#include <string.h>

#include "BufHelper.h"
#include "SMElecMap.h"

namespace {

const int kHeadLen = 3;   // address, function, byte count
const int kCrcLen = 2;
const int kMbapLen = 6;   // transaction, protocol, length
const unsigned kRtuChecks = MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_CRC;
const unsigned kLengthOnlyChecks = MB_CHECK_ADDR | MB_CHECK_FUNC;

// Both the table bounds in RunMap and the reply length from RegsUsed rest on this. A kind not
// named here counts as two registers, so a new kind of another size must be added.
int Width(ElecKind kind) {
    if (kind == EK_R || kind == EK_S) return 1;
    if (kind == EK_QW) return 4;
    return 2;
}

// Table entries leave out mul and div when they have no use for them, and the field default is 0.
// Reading that as 1 keeps products alive and divisors nonzero.
int OneIfZero(int v) { return v == 0 ? 1 : v; }

void RatiosOf(ElecRatioRule rule, const tagSMItem* item, unsigned* pt, unsigned* ct) {
    *pt = 1;
    *ct = 1;
    if (item == NULL) return;
    const int p = item->Param1;
    const unsigned u = static_cast<unsigned>(p);
    switch (rule) {
    case RR_BY2000:
        // Param1 200040 gives PT 200040 / 2000 = 100 and CT 200040 % 2000 = 40. A part of 0 or 1,
        // or a negative one, leaves the ratio at 1.
        if ((p / 2000) % 2000 > 1) *pt = static_cast<unsigned>((p / 2000) % 2000);
        if (p % 2000 > 1) *ct = static_cast<unsigned>(p % 2000);
        break;
    case RR_HALVES:
        // Taken from the unsigned copy, so that a negative Param1 shifts in zeros: 0x000A0014
        // gives PT 10 and CT 20.
        if ((u >> 16) != 0) *pt = u >> 16;
        if ((u & 0xFFFF) != 0) *ct = u & 0xFFFF;
        break;
    case RR_CURRENT:
        if (p > 0) *ct = u & 0xFFFF;
        break;
    case RR_NONE:
        break;
    }
}

unsigned long long RatioFactor(ElecRatio ratio, const tagElecPoll& poll) {
    if (ratio == ER_PT) return poll.pt;
    if (ratio == ER_CT) return poll.ct;
    // One factor is widened first, so the product is formed in 64 bits.
    if (ratio == ER_CTPT) return static_cast<unsigned long long>(poll.ct) * poll.pt;
    return 1;
}

// Registers k and k+1 from at, low word first.
unsigned LowFirst(const unsigned char* at) {
    return static_cast<unsigned>(CBufHelper::wdFromBuf(at)) |
           static_cast<unsigned>(CBufHelper::wdFromBuf(at + 2)) << 16;
}

unsigned HighFirst(const unsigned char* at) {
    // The word is made unsigned before the shift, so a high word of 0x8000 or more does not run
    // into a sign bit.
    return static_cast<unsigned>(CBufHelper::wdFromBuf(at)) << 16 |
           static_cast<unsigned>(CBufHelper::wdFromBuf(at + 2));
}

float FloatOf(unsigned bits) {
    float f;
    // Copying the bytes reinterprets the bit pattern; a cast would convert the number instead.
    memcpy(&f, &bits, sizeof f);
    return f;
}

// An integer register value as magnitude and sign, so that products wrap
// instead of overflowing.
struct tagMagnitude {
    unsigned long long u;
    bool negative;
};

tagMagnitude IntRegister(ElecKind kind, const unsigned char* at) {
    long long v = 0;
    switch (kind) {
    case EK_R: v = CBufHelper::wdFromBuf(at); break;
    case EK_S: v = static_cast<short>(CBufHelper::wdFromBuf(at)); break;
    case EK_DW: v = HighFirst(at); break;
    case EK_SW: v = static_cast<int>(LowFirst(at)); break;
    case EK_SWU: v = LowFirst(at); break;
    case EK_QW:
        // Returned directly, because a 64-bit register with its top bit set would not fit the
        // signed v.
        return {static_cast<unsigned long long>(HighFirst(at)) << 32 | HighFirst(at + 4), false};
    default: break;
    }
    // v holds at most 32 bits of magnitude here, so negating it cannot overflow.
    return {static_cast<unsigned long long>(v < 0 ? -v : v), v < 0};
}

long long Signed(const tagMagnitude& m) {
    return static_cast<long long>(m.negative ? 0 - m.u : m.u);
}

// Takes one of three paths: floats in single precision, scaled integers in double, plain integers
// in 64 bits. The order of the steps within a path decides what is lost to rounding, so it is part
// of each map's meaning.
void Decode(tagElecPoll& poll, const tagElecDecode& d, const unsigned char* at) {
    const unsigned long long ratio = RatioFactor(d.ratio, poll);
    if (d.kind == EK_F || d.kind == EK_FSW || d.kind == EK_ABSF) {
        float x = FloatOf(d.kind == EK_FSW ? LowFirst(at) : HighFirst(at));
        if (d.kind == EK_ABSF && x < 0) x = -x;
        x = x * static_cast<float>(OneIfZero(d.mul)) * static_cast<float>(ratio);
        ElecPutReal(poll, d.val, x / static_cast<float>(OneIfZero(d.div)));
        return;
    }
    tagMagnitude m = IntRegister(d.kind, at);
    if (d.scale != 0) {
        // The scaled path multiplies by the ratio whatever its rule, and div plays no part in it.
        m.u *= static_cast<unsigned long long>(OneIfZero(d.mul)) * ratio;
        double x = static_cast<double>(Signed(m)) * d.scale;
        if (d.scale2 != 0) x *= d.scale2;
        ElecPutReal(poll, d.val, x);
        return;
    }
    // CT x PT goes in before the quotient to keep digits: register 7 with a ratio of 100 and div
    // 10 gives 70, whereas dividing first would give 0.
    if (d.ratio == ER_CTPT) m.u *= ratio;
    // Dividing the magnitude truncates toward zero for negative values too. The remainder is gone
    // before mul: 25 with div 10 and mul 10 gives 20.
    m.u /= static_cast<unsigned>(OneIfZero(d.div));
    m.u *= static_cast<unsigned>(OneIfZero(d.mul));
    if (d.ratio == ER_PT || d.ratio == ER_CT) m.u *= ratio;
    ElecPut(poll, d.val, Signed(m));
}

// Registers of the reply that its table and code read, from its first on.
int RegsUsed(const tagElecRequest& q) {
    // Starts from what the code reads and grows to the furthest table entry. For a request from
    // register 6 whose last entry is a float at 44, that is 44 - 6 + 2 = 40.
    int used = q.codeRegs;
    for (int i = 0; i < q.nDecode; i++) {
        const int end = q.decode[i].reg - q.reg + Width(q.decode[i].kind);
        if (end > used) used = end;
    }
    return used;
}

}  // namespace

unsigned ElecReg(const tagElecPoll& poll, int req, int reg) {
    // data is NULL for a reply not yet read in this poll, so code run early reads 0 from later
    // requests.
    if (req < 0 || req >= poll.map->nReqs || poll.data[req] == NULL) return 0;
    const int k = reg - poll.map->reqs[req].reg;
    if (k < 0 || k >= poll.map->reqs[req].count) return 0;
    return static_cast<unsigned>(CBufHelper::wdFromBuf(poll.data[req] + 2 * k));
}

int ElecSReg(const tagElecPoll& poll, int req, int reg) {
    return static_cast<short>(ElecReg(poll, req, reg));
}

unsigned ElecDw(const tagElecPoll& poll, int req, int reg) {
    return ElecReg(poll, req, reg) << 16 | ElecReg(poll, req, reg + 1);
}

int ElecLow32(long long v) {
    // Cutting down in unsigned and copying the bits avoids a signed conversion of a value that
    // does not fit.
    const unsigned low = static_cast<unsigned>(static_cast<unsigned long long>(v));
    int out;
    memcpy(&out, &low, sizeof out);
    return out;
}

long long ElecMul(long long a, long long b) {
    // Unsigned multiplication wraps, and its low 64 bits are the same as those of the signed
    // product.
    return static_cast<long long>(static_cast<unsigned long long>(a) *
                                  static_cast<unsigned long long>(b));
}

void ElecPut(tagElecPoll& poll, int i, long long v) {
    if (i < 0 || i >= ELEC_NVALS) return;
    poll.vals[i] = ElecLow32(v);
}

void ElecPutReal(tagElecPoll& poll, int i, double v) {
    long long n = 0;  // NaN
    // The limits are tested before the cast, as converting an out-of-range double to an integer is
    // undefined. NaN fails all three comparisons and keeps the 0.
    if (v >= 2147483647.0)
        n = 2147483647LL;
    else if (v <= -2147483648.0)
        n = -2147483648LL;
    else if (v == v)
        n = static_cast<long long>(v);
    ElecPut(poll, i, n);
}

const tagElecMap* ElecFindMap(const tagElecModeMap* maps, int n, int mode) {
    // Returns a pointer into the list itself, so the list must outlive its use; the first entry
    // with the Mode wins.
    for (int i = 0; i < n; i++)
        if (maps[i].mode == mode) return &maps[i].map;
    return NULL;
}

const tagElecMap* ElecMapOf(int mode) {
    if (mode < 0) return NULL;
    if (mode <= 13) return ElecMaps0To13(mode);
    if (mode <= 25) return ElecMaps14To25(mode);
    return ElecMaps26To36(mode);
}

unsigned short ElecNextTcpId() {
    static unsigned short next = 1;
    return next++;
}

// The request's transaction; the reply's first register, or NULL.
const unsigned char* CSMElec::AskMeter(const tagElecRequest& q, ISerBase* port,
                                       unsigned char slave, unsigned short reg, int waitMs,
                                       unsigned char* reply) {
    const unsigned short count = static_cast<unsigned short>(q.count);
    // The caller can only lengthen the wait: with 200 in the request, an argument of 500 gives 500
    // and one of 100 still gives 200.
    const int wait = (q.flags & ELEC_WAIT_ARG) && waitMs > q.waitMs ? waitMs : q.waitMs;
    const bool purge = (q.flags & ELEC_PURGE) != 0;
    const int max = q.bufSize < MB_RTU_MAX ? q.bufSize : MB_RTU_MAX;
    memset(reply, 0, MB_RTU_MAX);
    if (q.flags & ELEC_TCP) {
        // Taken on its length; after the header it reads as an RTU frame
        // without CRC, whose slave and function are checked.
        const tagMbRules rules = {wait, kMbapLen + kHeadLen + 2 * count, 0, purge};
        const int got = ModbusExchange(
            port, ModBusTcpCmd(ElecNextTcpId(), slave, q.fc, reg, count), rules, reply, max);
        unsigned char head[8];  // the RTU request of the same read
        CBufHelper::ModBusCmd(head, slave, q.fc, reg, count);
        // Past the six MBAP bytes the reply starts with the unit and function, which line up with
        // the first bytes of head.
        const tagMbRules frame = {0, 0, kLengthOnlyChecks, false};
        if (got == 0 || MbCheckReply(reply + kMbapLen, got - kMbapLen, head, frame, NULL) != MB_OK)
            return NULL;
        return reply + kMbapLen + kHeadLen;
    }
    const bool lengthOnly = (q.flags & ELEC_NO_CRC) != 0;
    // On an RTU reply with CRC, only the registers in use are demanded: 55 asked and 40 used need
    // 3 + 80 + 2 = 85 bytes. Without a CRC, the full count must be there.
    const tagMbRules rules = {
        wait, lengthOnly ? kHeadLen + 2 * count : kHeadLen + 2 * RegsUsed(q) + kCrcLen,
        lengthOnly ? kLengthOnlyChecks : kRtuChecks, purge};
    if (!ModbusRead(port, slave, q.fc, reg, count, rules, reply, max)) return NULL;
    return reply + kHeadLen;
}

// Asks the requests in order and stops at the first that fails, returning 0. Unless the map is
// stepwise, m_aVal then still holds its former values.
int CSMElec::RunMap(const tagElecMap& map, ISerBase* port, int addr, int waitMs) {
    tagElecPoll poll;
    // Zeroing makes every data pointer NULL and every value 0 until a reply fills it.
    memset(&poll, 0, sizeof poll);
    poll.item = m_pItem;
    poll.map = &map;
    RatiosOf(map.ratios, m_pItem, &poll.pt, &poll.ct);
    poll.start = map.start != NULL ? map.start(m_pItem) : 0;
    // Each request has its own buffer, because code run after a later reply still reads the
    // earlier ones through poll.data.
    unsigned char replies[ELEC_MAX_REQS][MB_RTU_MAX];

    for (int i = 0; i < map.nReqs && i < ELEC_MAX_REQS; i++) {
        const tagElecRequest& q = map.reqs[i];
        // The start register shifts only the address sent; table entries and ElecReg go on
        // counting from q.reg.
        const unsigned short reg = static_cast<unsigned short>(poll.start + q.reg);
        poll.data[i] = AskMeter(q, port, static_cast<unsigned char>(addr), reg, waitMs, replies[i]);
        if (poll.data[i] == NULL) return 0;
        for (int k = 0; k < q.nDecode; k++) {
            const int at = q.decode[k].reg - q.reg;
            // An entry that reaches outside the request is skipped, and its value stays as it was.
            if (at >= 0 && at + Width(q.decode[k].kind) <= q.count)
                Decode(poll, q.decode[k], poll.data[i] + 2 * at);
        }
        if (q.code != NULL) q.code(poll);
        if (map.stepwise) memcpy(m_aVal, poll.vals, sizeof m_aVal);
    }
    // The size of m_aVal sets the bytes copied, so it must not be larger than vals.
    memcpy(m_aVal, poll.vals, sizeof m_aVal);
    return 1;
}
