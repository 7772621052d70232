// CSMAlmDiwen: the serial display (type 0xB01) with a word-addressed memory
// of 16-bit variables, a clock and numbered pages. It polls and stores
// nothing; DoFunc writes one frame, never answered:
//   cmd 1  variable address = data taken as a number (no pointer is
//          followed), value = len
//   cmd 2  data points to the seven clock bytes (DIWEN_RTC_DATA)
//   cmd 3  page = len
// Frames begin A5 5A, or 5A A5 when the record's Mode is 1.
#ifndef VEK_SMALMDIWEN_H
#define VEK_SMALMDIWEN_H

#include "SMBase0.h"

struct DIWEN_RTC_DATA {
    unsigned char bytes[7];  // as they go into the frame
};

class CSMAlmDiwen : public CSMBase {
public:
    CSMAlmDiwen();

    int RegDb(IDbBase* db, int force) override;
    int ChkDb(tagSMItem* item) override;
    intptr_t DataVal(int fld) override;
    // 1 when the channel is open; nothing is read.
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // 1 when the frame went out whole, else 0 (and for other commands).
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    using CSMBase::DoFunc;
    ~CSMAlmDiwen() override;

    // The frames, on the class-wide channel: 1 written whole, else 0.
    int diwen_set_data(unsigned short addr, unsigned short value);
    int diwen_set_rtc(const DIWEN_RTC_DATA& rtc);
    int diwen_set_display(unsigned short page);

    // The channel frames go to becomes port. The one before stays open:
    // channels belong to the host, and an RS-485 line is shared by other
    // devices.
    static void InitHandler(ISerBase* port);
    // Opens the class-wide channel: 1, or 0 without one.
    static int diwen_init();
    // A display object of its own, apart from the manager's driver.
    static CSMAlmDiwen* GetInstance();
    static void FreeInstance();

    static ISerBase* m_pHandler;
    static CSMAlmDiwen* m_pInstance;

private:
    int WriteFrame(const unsigned char* body, int n);
};

#endif
