/*
 * Switches a relay by ioctl and keeps a status byte read from the same channel. DataGet fetches
 * the byte, DataVal serves it and DataUpd stores it whole and split into bits. DoFunc works apart
 * from them: it leaves the byte alone, so a switched output shows in the table only after another
 * DataGet and DataUpd.
 */
#include "SMAlmDo.h"

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMDioTable.h"
#include "SMIoctl.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "D01", "输出状态", 1, 0, 0, "整体状态,按位", 0, ""},
};

const tagSMProfile kProfile = {
    0xA02, "VEK-ALMDO6", "tbDio", DIO_COLS(9), "报警输出", "报警输出,一般为内置DO", 0xA00,
    kDefs, SM_COUNT(kDefs), NULL, 0, NULL, 0,
};

const int kCmdOff = 10;
const int kCmdOn = 11;
const int kBits = 8;

// Param1 of 1 gives channel 1, 2 gives 17 and 3 gives 18.
unsigned long ChannelOf(const tagSMItem* item) {
    if (item == NULL || item->Param1 <= 0) return 0;
    return item->Param1 == 1 ? 1 : static_cast<unsigned long>(item->Param1) + 15;
}

}  // namespace

CSMBase* NewSMAlmDo() { return new CSMAlmDo(); }

CSMAlmDo::CSMAlmDo() : CSMBase(kProfile), m_status() { m_nData = 1; }

CSMAlmDo::~CSMAlmDo() {}

int CSMAlmDo::GetMask() { return 1; }

int CSMAlmDo::ChkDb(tagSMItem* item) {
    if (m_pDb == NULL) return 0;
    return CSMBase::ChkDb(item);
}

intptr_t CSMAlmDo::DataVal(int fld) { return fld == 0 || fld == 1 ? m_status[0] : -1; }

int CSMAlmDo::DataGet(ISerBase* port, int, int) {
    if (port == NULL || !port->IsOpen()) return 0;
    unsigned char byte;
    // When nothing arrives, the byte of the last successful read stays in place.
    if (port->Read(&byte, 1, 0) < 1) return 0;
    m_status[0] = byte;
    return 1;
}

int CSMAlmDo::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    int vals[1 + kBits] = {m_status[0]};
    // Bit 0 goes to D01: a status of 5 gives the row 5, 1, 0, 1, 0, 0, 0, 0, 0.
    for (int k = 1; k <= kBits; k++) vals[k] = (m_status[0] >> (k - 1)) & 1;
    return StoreRow(StoreState(flags, almBits), StoreSnap(flags, snapId), vals, StoreSid(sid), his);
}

int CSMAlmDo::DoFunc(ISerBase* port, int, int cmd, void*, int) {
    if (port == NULL) return 0;
    const int fd = port->GetFd();
    if (fd == -1 || (cmd != kCmdOff && cmd != kCmdOn)) return 0;
    return SMIoctl(fd, cmd == kCmdOn ? 1 : 0, ChannelOf(m_pItem));
}
