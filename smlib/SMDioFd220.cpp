#include "SMDioFd220.h"

#include <stdio.h>
#include <string.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMDioTable.h"

namespace {

const tagSMDefRow kDefs[] = {
    {1, "D01", "开关输出1", 1, 0, 0, "高断开,低闭合", 0, ""},
};

const tagSMProfile kProfile = {
    0x902, "VEK-FD220", "tbDio", DIO_COLS(2), "开关量", "开关量输入,内置", 0x900,
    kDefs, SM_COUNT(kDefs), NULL, 0, NULL, 0,
};

const int kWriteCoil = 5;
// The read reply must be that of function 1 with its coil byte: an
// exception reply would put a CRC byte in its place.
const tagMbRules kReadRules = {100, 6, MB_CHECK_READ, false};
const int kReadMax = 20;
// The switch answers a write with its echo, which must be the request.
const int kEchoLen = 8;
const tagMbRules kWriteRules = {300, kEchoLen, MB_CHECK_ANSWER, true};
const int kWriteMax = 10;

// The coil a write goes to by Mode; -1 for a Mode without one.
int CoilOf(const tagSMItem* item) {
    if (item == NULL || item->Mode == 0) return 500;
    return item->Mode == 1 ? 0 : -1;
}

}  // namespace

CSMBase* NewSMDioFd220() { return new CSMDioFd220(); }

CSMDioFd220::CSMDioFd220() : CSMDioBase(kProfile) { m_nData = 2; }

CSMDioFd220::~CSMDioFd220() {}

int CSMDioFd220::GetMask() { return 0x20; }

int CSMDioFd220::DataGet(ISerBase* port, int addr, int) {
    unsigned char reply[MB_RTU_MAX];
    if (!ModbusRead(port, static_cast<unsigned char>(addr), 1, 0, 1, kReadRules, reply, kReadMax))
        return 0;
    m_aVal[0] = m_aVal[1] = reply[3];
    return 1;
}

int CSMDioFd220::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    if (almBits == NULL) memset(m_aVal, 0, sizeof m_aVal);
    const char* brief = state == SM_STATE_NODATA ? "故障"
                        : m_aVal[1] != 0         ? "电池正在放电"
                                                 : "电池停止放电";
    return StoreValues(state, StoreSnap(flags, snapId), m_aVal, StoreSid(sid), his, brief);
}

int CSMDioFd220::DoFunc(ISerBase* port, int addr, int cmd, void* data, int) {
    if (port == NULL || !port->IsOpen() || cmd != kWriteCoil || data == NULL) return 0;
    const int coil = CoilOf(m_pItem);
    if (coil < 0) return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const unsigned short value = static_cast<unsigned short>(bytes[0] | bytes[1] << 8);
    const int len = ModBusCmd(static_cast<unsigned char>(addr), kWriteCoil,
                              static_cast<unsigned short>(coil), value);
    unsigned char reply[MB_RTU_MAX];
    if (ModbusExchange(port, len, kWriteRules, reply, kWriteMax) != kEchoLen ||
        memcmp(reply, m_cmd, kEchoLen) != 0)
        return 0;
    printf("[A%02d] SMDioFd220.DoFunc ok: %d\r\n", addr, cmd);
    return 1;
}
