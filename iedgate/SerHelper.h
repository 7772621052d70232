// Frame routines for the touch panel. Each takes the panel channel first and
// makes one write and at most one read, holding the channel lock for the
// exchange so that the main loop and the control thread never interleave
// frames or take each other's replies.
#ifndef VEK_SERHELPER_H
#define VEK_SERHELPER_H

#include <mutex>

#include "IDbBase.h"
#include "ISerBase.h"
#include "vektypes.h"

class CSerHelper {
public:
    // The channel lock held for every exchange; the gateway's wrapper owns it.
    // Without one set the routines run unlocked.
    static void SetLock(std::recursive_mutex* lock);
    static std::recursive_mutex* GetLock();

    // Write one variable (8 bytes); true when written whole.
    static bool SerVarSet(ISerBase* pSer, WORD iaddr, WORD ival);
    // Write ibuf bytes from word iaddr on, at most 252; true when written whole.
    static bool SerVarSet(ISerBase* pSer, WORD iaddr, const BYTE* buf, BYTE ibuf);
    // Write idat words (at most 5); the frame length, or 0 when not written.
    static int SerUpdX(ISerBase* pSer, WORD iaddr, const WORD* dat, WORD idat);
    // Read isize words into buf, which holds (isize + 5) * 2 bytes; the number
    // of bytes after the 7-byte reply header, 0 when none came.
    static WORD SerVarGet(ISerBase* pSer, BYTE* buf, WORD iaddr, BYTE isize);
    // Control-key icon at iaddr: shown (0) or hidden (16).
    static void SerViewCtl(ISerBase* pSer, int iaddr, bool bv);
    // Shows (bit 0 of bv) or hides the elements of device slot idx.
    static void SerViewBy(ISerBase* pSer, int idx, BYTE bv);
    static bool SerPageSet(ISerBase* pSer, WORD ipage);
    // Current page, 0xFFFF without a proper reply.
    static WORD SerPageGet(ISerBase* pSer);

    // Adds a dated line to log list ikind (0 alarms, 1 operations, 2 linkage)
    // and raises its record count in RecCnt[ikind] (process-wide counters
    // when RecCnt is null). Texts longer than 20 bytes are cut.
    static void SerLogAdd(ISerBase* pSer, const char* slog, int ikind, WORD* RecCnt);
    // Operation text for output or air-conditioner code bxx and value bval,
    // prefixed by the remark iremote (0 none, 2 linkage, else remote); sbuf
    // holds 32 bytes. Its length, 0 (empty text) for an unknown code.
    static int SerDxxNote(char* sbuf, BYTE bxx, BYTE bval, int iremote);

    // The rows of table szTable into panel records (PanelRefresh.h): idest
    // 0 every row, > 0 rows of that Type, < 0 rows of any other Type; a
    // missing table or no row is one record {2, 0, ...} at the base.
    static void SerUpdBy(ISerBase* aSer, IDbBase* pDb, LPCSTR szTable, int idest);
    // Stops (0) or starts the supervision unit (SuHelpers.h).
    static void SuCtrl(int ido);
};

// Write one variable; 8 when written whole, else 0.
int SerUpd(ISerBase* pSer, WORD iaddr, WORD ival);
// The panel is taken as present.
bool SerChk(ISerBase* pSer);

#endif
