// CSMCamera: serial JPEG cameras (group 0xC00). DoFunc sets the camera up,
// each DataGet takes a picture and saves it in the camera folder
// (SMCameraFiles.h); table tbCamera keeps the file name.
#ifndef VEK_SMCAMERA_H
#define VEK_SMCAMERA_H

#include "SMBase0.h"
#include "SMCameraFiles.h"

#define SM_PIC_BUF_SIZE 204800

class CSMCamera : public CSMBase {
public:
    CSMCamera();

    int RegDb(IDbBase* db, int force) override;
    intptr_t DataVal(int fld) override;
    int DataGet(ISerBase* port, int addr, int waitMs) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // Any cmd: reset, compression and picture size.
    int DoFunc(ISerBase* port, int addr, int cmd, void* data, int len) override;
    ~CSMCamera() override;

    unsigned short m_wPicLen;     // the last picture's length, low 16 bits
    char m_szPicName[50];         // its file name
    int m_nPicCount;              // pictures saved since construction
    unsigned char* m_pPicBuf;     // SM_PIC_BUF_SIZE bytes

private:
    // The picture length the camera reports, 0 on failure or a length the
    // buffer cannot take.
    unsigned long PictureLength(ISerBase* port);
};

extern "C" {
// 1 when the first four characters of text read as a decimal number above
// 2000 and at most max.
int ChkVal(char* text, int max);
}

#endif
