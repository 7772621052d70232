// Digital inputs and outputs, the air-conditioner poll and remote control of
// the outputs. Every exchange holds the channel lock; no library call is made
// while it is held, so the data-model lock is never taken inside it.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "BufHelper.h"
#include "ModbusRtuLink.h"
#include "PanelMap.h"
#include "SerHelper.h"
#include "SvrWrapper.h"
#include "hal_time.h"

namespace {

const int DIO_BYTES = 2;  // inputs, outputs; both active-low
const int DIO_INPUTS = 8;
const int DIO_OUTPUTS = 4;

const int AIRC_POLL_TURNS = 10;
const BYTE AIRC_ADDR = 1;
const BYTE MODBUS_READ_REGS = 3;
const int AIRC_REGS = 2;            // humidity, temperature in tenths
const int AIRC_REPLY_LEN = 9;       // addr fc count 4 data bytes CRC
const int AIRC_REPLY_WAIT_MS = 100;
const WORD AIRC_OK = 0, AIRC_NO_REPLY = 2;

// Only a whole reply to our own request counts: an echo of the last command,
// or what is left of an earlier exchange, would be read as values.
const tagMbRules AIRC_RULES = {AIRC_REPLY_WAIT_MS, AIRC_REPLY_LEN, MB_CHECK_READ, true};

// Not the library's sleep: no library call under the channel lock.
void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Status, temperature, humidity for the panel.
void AircPoll(ISerBase* airc, WORD* result)
{
    result[0] = AIRC_NO_REPLY;
    result[1] = result[2] = 0;
    BYTE req[8];
    int len = CBufHelper::ModBusCmd(req, AIRC_ADDR, MODBUS_READ_REGS, 0, AIRC_REGS);
    BYTE reply[MB_RTU_MAX];
    CModbusRtuLink link(airc, SleepMs);
    if (!link.Transact(req, len, AIRC_RULES, reply, AIRC_REPLY_LEN)) return;
    result[0] = AIRC_OK;
    result[1] = static_cast<WORD>(CBufHelper::wdFromBuf(reply + 5));
    result[2] = static_cast<WORD>(CBufHelper::wdFromBuf(reply + 3));
}

int OutputOf(const void* parameter)
{
    if (parameter == nullptr) return -1;
    if (parameter == _ctrlLight) return 0;
    if (parameter == _ctrlFan) return 1;
    if (parameter == _ctrlHum) return 2;
    return -1;
}

DataAttribute* Child(void* dobj, const char* name)
{
    return reinterpret_cast<DataAttribute*>(ModelNode_getChild(static_cast<ModelNode*>(dobj), name));
}

}  // namespace

void CSvrWrapper::UpdSer()
{
    static int istDO = 0;
    static WORD iwd = 0;
    BYTE io[DIO_BYTES];
    int n;
    {
        std::lock_guard<std::recursive_mutex> lock(m_chLock);
        n = m_aDio ? m_aDio->Read(io, DIO_BYTES, 0) : 0;
    }
    if (n >= DIO_BYTES) {
        if (io[1] != istDO) {
            std::printf("stDO: %d\n", io[1]);
            istDO = io[1];
        }
        for (int i = 0; i < DIO_INPUTS; i++) m_stDi[i] = (io[0] >> i) & 1 ? 0 : 1;
        for (int i = 0; i < DIO_OUTPUTS; i++) m_stDo[i] = (io[1] >> i) & 1 ? 0 : 1;
    }
    if (++iwd < AIRC_POLL_TURNS) return;
    iwd = 0;
    WORD result[3];
    {
        std::lock_guard<std::recursive_mutex> lock(m_chLock);
        AircPoll(m_aAirc, result);
    }
    CSerHelper::SerUpdX(m_aSer, PNL_AIRC, result, 3);
}

bool CSvrWrapper::UpdDio(const BYTE* docmd, int iby)
{
    std::lock_guard<std::recursive_mutex> lock(m_chLock);
    // An output that did not switch is neither mirrored nor logged.
    if (!m_aDio || m_aDio->Write(docmd, DIO_BYTES) != DIO_BYTES) return false;
    CSerHelper::SerVarSet(m_aSer, static_cast<WORD>(PNL_ICON + docmd[0]), docmd[1]);
    char text[32];
    if (CSerHelper::SerDxxNote(text, docmd[0], docmd[1], iby)) CSerHelper::SerLogAdd(m_aSer, text, 1, m_lstRecs);
    return true;
}

ControlHandlerResult CSvrWrapper::controlHandlerForBinaryOutput(void* parameter, MmsValue* value, bool test)
{
    bool v = MmsValue_getBoolean(value);
    std::printf("xxx control handler called! v=%d t=%d\n", v, test);
    // The gateway has no test mode: a test command is not run in the process.
    if (test) return CONTROL_RESULT_FAILED;
    uint64_t now = Hal_getTimeInMs();
    int channel = OutputOf(parameter);
    if (channel < 0 || !_svrMain) return CONTROL_RESULT_FAILED;
    const BYTE cmd[2] = {static_cast<BYTE>(channel), static_cast<BYTE>(v ? 1 : 0)};
    // The channel lock is released again before the model is touched.
    if (!_svrMain->UpdDio(cmd, 1)) return CONTROL_RESULT_FAILED;  // stVal stays as it was
    IedServer_updateUTCTimeAttributeValue(_svrMain->iedServer, Child(parameter, "t"), now);
    IedServer_updateAttributeValue(_svrMain->iedServer, Child(parameter, "stVal"), value);
    return CONTROL_RESULT_OK;
}
