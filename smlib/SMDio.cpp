#include "SMDio.h"

#include <fcntl.h>
#include <unistd.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMDioTable.h"
#include "SMGpio.h"

namespace {

#define DIO_DEF(n, name, label) {n, name, label, 1, 1, 0, "拉低触发报警", 0, ""}
const tagSMDefRow kDefs[] = {
    DIO_DEF(1, "D01", "开关量1"),   DIO_DEF(2, "D02", "开关量2"),   DIO_DEF(3, "D03", "开关量3"),
    DIO_DEF(4, "D04", "开关量4"),   DIO_DEF(5, "D05", "开关量5"),   DIO_DEF(6, "D06", "开关量6"),
    DIO_DEF(7, "D07", "开关量7"),   DIO_DEF(8, "D08", "开关量8"),   DIO_DEF(9, "D09", "开关量9"),
    DIO_DEF(10, "D10", "开关量10"), DIO_DEF(11, "D11", "开关量11"), DIO_DEF(12, "D12", "开关量12"),
    DIO_DEF(13, "D13", "开关量13"), DIO_DEF(14, "D14", "开关量14"), DIO_DEF(15, "D15", "开关量15"),
    DIO_DEF(16, "D16", "开关量16"),
};
#undef DIO_DEF

const tagSMProfile kProfile = {
    0x900, "DI-2416", "tbDio", DIO_COLS(DIO_NVALS), "开关量", "开关量输入,内置", 0x900,
    kDefs, SM_COUNT(kDefs), NULL, 0, NULL, 0,
};

const int kModeChannel = 0;
const int kModeGpio = 1;
const int kChannelValues = 11;  // the bound of DataVal and the keys at first
const int kGpioValues = 25;     // once a device has been read through the GPIO
const int kChannelStates = 8;
const int kGpioStates = 16;

// Value n (from first on) is 1 when bit n-first of bits is clear: the
// inputs and outputs are active-low.
void ActiveLow(int* vals, int first, int count, unsigned bits) {
    for (int i = 0; i < count; i++) vals[first + i] = (bits >> i) & 1u ? 0 : 1;
}

}  // namespace

CSMBase* NewSMDio() { return new CSMDio(); }

CSMDio::CSMDio() : CSMDioBase(kProfile) {
    m_nData = kChannelValues;
    m_clearOnFail = false;
}

CSMDio::~CSMDio() {}

int CSMDio::GetMask() { return 0x24; }

int CSMDio::DataGet(ISerBase* port, int, int) {
    const int mode = m_pItem != NULL ? m_pItem->Mode : kModeChannel;
    if (mode == kModeGpio) return ReadGpio();
    if (mode != kModeChannel) return 1;
    return ReadChannel(port);
}

// Two bytes the channel delivers on its own: inputs, outputs.
int CSMDio::ReadChannel(ISerBase* port) {
    if (port == NULL || !port->IsOpen()) return 0;
    unsigned char state[2];
    if (port->Read(state, sizeof state, 0) < static_cast<int>(sizeof state)) return 0;
    m_aVal[0] = state[0];
    ActiveLow(m_aVal, 1, 8, state[0]);
    ActiveLow(m_aVal, 9, 4, state[1]);
    return 1;
}

// Both groups must answer whole: a read that fails leaves zeros, and zeros
// read as every input active.
int CSMDio::ReadGpio() {
    m_nData = kGpioValues;
    const int fd = open(SMGpioPath(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    unsigned short low = 0, high = 0;
    const bool whole = SMGpioTransfer(fd, SM_GPIO_INPUTS_LOW, &low) &&
                       SMGpioTransfer(fd, SM_GPIO_INPUTS_HIGH, &high);
    close(fd);
    if (!whole) return 0;
    m_aVal[0] = static_cast<int>(static_cast<unsigned>(low) | static_cast<unsigned>(high) << 16);
    ActiveLow(m_aVal, 1, 16, low);
    ActiveLow(m_aVal, 17, 8, high);
    return 1;
}

int CSMDio::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const bool gpio = m_pItem != NULL && m_pItem->Mode == kModeGpio;
    m_nChan = m_nAlmChan = gpio ? kGpioStates : kChannelStates;
    return CSMDioBase::DataUpd(flags, almBits, snapId, sid, his);
}
