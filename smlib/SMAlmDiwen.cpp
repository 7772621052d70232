/*
 * Builds write frames for a serial display and sends them without waiting for a reply. DoFunc
 * checks the port, makes it the class-wide channel and hands the command to one of the diwen_
 * methods; each lays out a body, which WriteFrame wraps in header and length. The channel is
 * static and so shared by all objects of the class. Direct callers of the diwen_ methods must set
 * it with InitHandler and have it open first.
 */
#include "SMAlmDiwen.h"

#include <string.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"

ISerBase* CSMAlmDiwen::m_pHandler = NULL;
CSMAlmDiwen* CSMAlmDiwen::m_pInstance = NULL;

namespace {

const int kCmdData = 1;
const int kCmdRtc = 2;
const int kCmdPage = 3;

const unsigned char kWriteVar = 0x82;
const unsigned char kWriteReg = 0x80;
const unsigned char kRegPage = 0x03;
const unsigned char kRegRtc = 0x1F;
const unsigned char kRtcMark = 0x5A;

const int kHeaderSwapMode = 1;

}  // namespace

CSMBase* NewSMAlmDiwen() { return new CSMAlmDiwen(); }

CSMAlmDiwen::CSMAlmDiwen() : CSMBase(0xB01) { SMCopyCut(m_note, sizeof m_note, "VEK-Diwen"); }

CSMAlmDiwen::~CSMAlmDiwen() {}

int CSMAlmDiwen::RegDb(IDbBase*, int) { return 0; }
int CSMAlmDiwen::ChkDb(tagSMItem*) { return 1; }
intptr_t CSMAlmDiwen::DataVal(int) { return 0; }
int CSMAlmDiwen::DataGet(ISerBase* port, int, int) { return port != NULL && port->IsOpen() ? 1 : 0; }
int CSMAlmDiwen::DataUpd(int, int*, int*, int, IDbBase*) { return 1; }

void CSMAlmDiwen::InitHandler(ISerBase* port) { m_pHandler = port; }

int CSMAlmDiwen::diwen_init() {
    if (m_pHandler == NULL) return 0;
    m_pHandler->Open(0);
    return 1;
}

CSMAlmDiwen* CSMAlmDiwen::GetInstance() {
    if (m_pInstance == NULL) m_pInstance = new CSMAlmDiwen();
    return m_pInstance;
}

// Deleting null does nothing, so a second call has no effect, and the next GetInstance builds a
// new object. Pointers handed out earlier are dead after this.
void CSMAlmDiwen::FreeInstance() {
    delete m_pInstance;
    m_pInstance = NULL;
}

// Header, then body: the length byte counts the body.
int CSMAlmDiwen::WriteFrame(const unsigned char* body, int n) {
    if (m_pHandler == NULL || !m_pHandler->IsOpen()) return 0;
    const bool swap = m_pItem != NULL && m_pItem->Mode == kHeaderSwapMode;
    // Three bytes go to header and length, which leaves 13 for the body. The longest body here is
    // the clock's, 3 + 7 = 10 bytes; one above 13 needs a larger array.
    unsigned char frame[16];
    frame[0] = swap ? 0x5A : 0xA5;
    frame[1] = swap ? 0xA5 : 0x5A;
    frame[2] = static_cast<unsigned char>(n);
    memcpy(frame + 3, body, static_cast<size_t>(n));
    return m_pHandler->Write(frame, 3 + n) == 3 + n ? 1 : 0;
}

int CSMAlmDiwen::diwen_set_data(unsigned short addr, unsigned short value) {
    // Both words go high byte first: address 0x1000 and value 5 give the body 82 10 00 00 05, sent
    // as A5 5A 05 82 10 00 00 05 in the default header order.
    const unsigned char body[] = {kWriteVar, static_cast<unsigned char>(addr >> 8),
                                  static_cast<unsigned char>(addr),
                                  static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value)};
    return WriteFrame(body, sizeof body);
}

int CSMAlmDiwen::diwen_set_rtc(const DIWEN_RTC_DATA& rtc) {
    unsigned char body[3 + sizeof rtc.bytes] = {kWriteReg, kRegRtc, kRtcMark};
    memcpy(body + 3, rtc.bytes, sizeof rtc.bytes);
    return WriteFrame(body, sizeof body);
}

int CSMAlmDiwen::diwen_set_display(unsigned short page) {
    const unsigned char body[] = {kWriteReg, kRegPage, static_cast<unsigned char>(page >> 8),
                                  static_cast<unsigned char>(page)};
    return WriteFrame(body, sizeof body);
}

int CSMAlmDiwen::DoFunc(ISerBase* port, int, int cmd, void* data, int len) {
    if (port == NULL || !port->IsOpen()) return 0;
    // Repeated for each command, because another display object may have pointed the shared
    // channel elsewhere in between.
    InitHandler(port);
    const unsigned short low = static_cast<unsigned short>(len & 0xFFFF);
    switch (cmd) {
    case kCmdData:
        // Only the low 16 bits of the pointer value count, so 0x12345 becomes address 0x2345. Null
        // is not an error here but address 0.
        return diwen_set_data(static_cast<unsigned short>(reinterpret_cast<uintptr_t>(data)), low);
    case kCmdRtc:
        return data != NULL ? diwen_set_rtc(*static_cast<const DIWEN_RTC_DATA*>(data)) : 0;
    case kCmdPage: return diwen_set_display(low);
    default: return 0;
    }
}
