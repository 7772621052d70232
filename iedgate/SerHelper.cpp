/*
 * Builds the touch panel's binary frames and exchanges them over a serial channel. A write fills
 * its frame on the stack, takes the channel lock and goes out through SendFrame, which counts a
 * short write as failure. The two reading routines keep the lock until the reply is in, so that no
 * other thread can take it.
 */
#include "SerHelper.h"

#include <cstring>

#include "BufHelper.h"
#include "ChanLock.h"
#include "PanelMap.h"

namespace {

std::recursive_mutex* s_chanLock = nullptr;

// A null channel fails here, before a Read is tried on it, so the callers need no check of their
// own.
bool SendFrame(ISerBase* pSer, const BYTE* frame, int len)
{
    return pSer && pSer->Write(frame, len) == len;
}

// A5 5A len 82 aH aL: the head of every variable write.
int WriteHead(BYTE* f, WORD iaddr, int payload)
{
    f[0] = PNL_HEAD0;
    f[1] = PNL_HEAD1;
    // Counts the command, the two address bytes and the payload, but not itself or the two head
    // bytes: a one-word write has 5 here and is 8 bytes long.
    f[2] = static_cast<BYTE>(3 + payload);
    f[3] = PNL_CMD_VAR_WRITE;
    CBufHelper::wdToBuf(f + 4, iaddr);
    return 6;
}

}  // namespace

void CSerHelper::SetLock(std::recursive_mutex* lock) { s_chanLock = lock; }

std::recursive_mutex* CSerHelper::GetLock() { return s_chanLock; }

bool CSerHelper::SerVarSet(ISerBase* pSer, WORD iaddr, WORD ival)
{
    BYTE f[8];
    WriteHead(f, iaddr, 2);
    CBufHelper::wdToBuf(f + 6, ival);
    CChanLock lock;
    return SendFrame(pSer, f, sizeof f);
}

bool CSerHelper::SerVarSet(ISerBase* pSer, WORD iaddr, const BYTE* buf, BYTE ibuf)
{
    if (ibuf > 252 || (ibuf && !buf)) return false;  // the length byte holds 3 + ibuf
    BYTE f[6 + 252];
    int n = WriteHead(f, iaddr, ibuf);
    if (ibuf) std::memcpy(f + n, buf, ibuf);
    CChanLock lock;
    return SendFrame(pSer, f, n + ibuf);
}

int CSerHelper::SerUpdX(ISerBase* pSer, WORD iaddr, const WORD* dat, WORD idat)
{
    if (idat > PNL_MAX_WORDS || (idat && !dat)) return 0;
    BYTE f[6 + 2 * PNL_MAX_WORDS];
    // Three words give 6 + 6 = 12 bytes; with idat 0 the bare head goes out and 6 is returned.
    int n = WriteHead(f, iaddr, 2 * idat);
    for (WORD i = 0; i < idat; i++, n += 2) CBufHelper::wdToBuf(f + n, dat[i]);
    CChanLock lock;
    return SendFrame(pSer, f, n) ? n : 0;
}

WORD CSerHelper::SerVarGet(ISerBase* pSer, BYTE* buf, WORD iaddr, BYTE isize)
{
    BYTE f[7] = {PNL_HEAD0, PNL_HEAD1, 4, PNL_CMD_VAR_READ, 0, 0, isize};
    CBufHelper::wdToBuf(f + 4, iaddr);
    int got;
    {
        CChanLock lock;
        if (!SendFrame(pSer, f, sizeof f)) return 0;
        got = pSer->Read(buf, (isize + 5) * 2, 0);
    }
    if (got <= PNL_READ_HEAD) return 0;
    // Source and target overlap, hence memmove. For isize 2 up to 14 bytes are asked for; a reply
    // of 11 leaves 4 data bytes at the start of buf.
    std::memmove(buf, buf + PNL_READ_HEAD, static_cast<size_t>(got - PNL_READ_HEAD));
    return static_cast<WORD>(got - PNL_READ_HEAD);
}

void CSerHelper::SerViewCtl(ISerBase* pSer, int iaddr, bool bv)
{
    SerVarSet(pSer, static_cast<WORD>(iaddr), bv ? PNL_ICON_SHOWN : PNL_ICON_HIDDEN);
}

void CSerHelper::SerViewBy(ISerBase* pSer, int idx, BYTE bv)
{
    // Sixteen devices per kind: idx 35 is kind 2, number 3.
    BYTE kind = static_cast<BYTE>(idx / 16), number = static_cast<BYTE>(idx % 16);
    WORD slot = static_cast<WORD>(16 * kind + number);
    bool shown = bv & 1;
    WORD show = shown ? PNL_SHOWN : PNL_HIDDEN;
    // Keeps the whole group of writes together; the mutex is recursive, so each SerVarSet can lock
    // it again.
    CChanLock lock;
    SerVarSet(pSer, static_cast<WORD>(PNL_SHOW + slot), show);
    SerVarSet(pSer, static_cast<WORD>(PNL_STATE + slot), show);
    SerVarSet(pSer, static_cast<WORD>(PNL_NAME_LEN + 16 * slot), shown ? PNL_NAME_SHOWN : PNL_NAME_HIDDEN);
    if (kind >= KIND_COUNT) return;
    const PanelDisplays& d = PNL_DISPLAYS[kind];
    for (int i = 0; i < d.count; i++) {
        WORD desc = static_cast<WORD>(d.first + d.stride * number + 16 * i);
        // A shown display gets an address relative to its own descriptor, a hidden one an address
        // in the PNL_DISPLAY_HIDDEN area.
        SerVarSet(pSer, desc, static_cast<WORD>(shown ? desc + PNL_VALUE_OFFSET : PNL_DISPLAY_HIDDEN + 16 * i));
    }
}

bool CSerHelper::SerPageSet(ISerBase* pSer, WORD ipage)
{
    BYTE f[7] = {PNL_HEAD0, PNL_HEAD1, 4, PNL_CMD_REG_WRITE, PNL_REG_PAGE, 0, 0};
    CBufHelper::wdToBuf(f + 5, ipage);
    CChanLock lock;
    return SendFrame(pSer, f, sizeof f);
}

WORD CSerHelper::SerPageGet(ISerBase* pSer)
{
    const BYTE f[6] = {PNL_HEAD0, PNL_HEAD1, 3, PNL_CMD_REG_READ, PNL_REG_PAGE, 2};
    BYTE reply[16];  // room beyond 8 so that a longer answer is seen as wrong
    CChanLock lock;
    if (!SendFrame(pSer, f, sizeof f) || pSer->Read(reply, sizeof reply, 0) != 8) return 0xFFFF;
    return static_cast<WORD>(CBufHelper::wdFromBuf(reply + 6));
}

int SerUpd(ISerBase* pSer, WORD iaddr, WORD ival)
{
    return CSerHelper::SerVarSet(pSer, iaddr, ival) ? 8 : 0;
}

bool SerChk(ISerBase*) { return true; }
