// Key reports from the panel, one per call. A single read can bring more
// than one frame when keys are pressed in quick succession; the frames are
// split at their A5 5A headers and the keys after the first are kept for
// the following calls instead of being lost with the read.
#ifndef VEK_PANELRX_H
#define VEK_PANELRX_H

#include "ISerBase.h"
#include "vektypes.h"

class CPanelRx {
public:
    // The next key report (the 9-byte reply to a one-word read) into frame,
    // reading pSer (wait 0) only when no key is kept; 0 when there is none.
    // Other frames and an incomplete frame at the end of a read are dropped.
    // Not thread-safe: the caller holds the channel lock.
    int NextKey(ISerBase* pSer, BYTE* frame, int max);

private:
    static const int READ_MAX = 100;

    int TakeKey(BYTE* frame, int max);

    BYTE m_kept[READ_MAX] = {};  // the rest of the last read
    int m_nKept = 0;
};

#endif
