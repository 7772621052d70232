/*
 * Drives a serial camera by fixed request bytes and matched reply heads, and stores the name of
 * each saved picture. Set-up walks the kInit table and ends at the first step that fails. A poll
 * asks for a frame, then its length, then the picture itself, since the last request has to carry
 * the length just reported. The picture stays in m_pPicBuf only until it is written to disk; the
 * length and file name kept in the object are what DataVal and the later DataUpd use.
 */
#include "SMCamera.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BufHelper.h"
#include "ISerBase.h"
#include "SMCameraLink.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMFormat.h"

namespace {

// The column definition for the table; kFileCol below repeats the bare name for storing the text,
// so the two must agree.
const char* const kCols[] = {"FileName VARCHAR(64)"};
const char* const kFileCol[] = {"FileName"};

// No integer columns are stored: the file name goes as a text.
const tagSMProfile kProfile = {
    0xC00, "VEK-CAM", "tbCamera", kCols, SM_COUNT(kCols), kCols, 0,
    "相机", "485接口...", 0xC00, NULL, 0, NULL, 0, NULL, 0,
};

// The third byte of a request comes back in the reply head expected for it, and the diagnostic
// lines use it as their code: 0x26 is step "26".
const unsigned char kReset[] = {0x56, 0x00, 0x26, 0x00};
const unsigned char kResume[] = {0x56, 0x00, 0x36, 0x01, 0x03};
const unsigned char kCompression[] = {0x56, 0x00, 0x31, 0x05, 0x01, 0x01, 0x12, 0x04, 0x80};
const unsigned char kImageSize[] = {0x56, 0x00, 0x31, 0x05, 0x04, 0x01, 0x00, 0x19, 0x11};
const unsigned char kTake[] = {0x56, 0x00, 0x36, 0x01, 0x00};
const unsigned char kLength[] = {0x56, 0x00, 0x34, 0x01, 0x00};

const unsigned char kResetOk[] = {0x76, 0x00, 0x26, 0x00};
const unsigned char kInitEnd[] = {'I', 'n', 'i', 't', ' ', 'e', 'n', 'd'};
const unsigned char kFrameOk[] = {0x76, 0x00, 0x36, 0x00, 0x00};
const unsigned char kWriteOk[] = {0x76, 0x00, 0x31, 0x00, 0x00};
const unsigned char kLengthOk[] = {0x76, 0x00, 0x34, 0x00, 0x04};
const unsigned char kPictureOk[] = {0x76, 0x00, 0x32, 0x00, 0x00, 0xFF, 0xD8};

const tagCamHead kResetHeads[] = {{kResetOk, sizeof kResetOk}};
// Two different replies are accepted here, the text or the frame head; kFrameHeads takes the frame
// head alone.
const tagCamHead kResumeHeads[] = {{kInitEnd, sizeof kInitEnd}, {kFrameOk, sizeof kFrameOk}};
const tagCamHead kFrameHeads[] = {{kFrameOk, sizeof kFrameOk}};
const tagCamHead kWriteHeads[] = {{kWriteOk, sizeof kWriteOk}};
const tagCamHead kLengthHeads[] = {{kLengthOk, sizeof kLengthOk}};
const tagCamHead kPictureHeads[] = {{kPictureOk, sizeof kPictureOk}};

// The steps of the set-up, each tried three times.
struct tagCamInitStep {
    const char* code;           // of the diagnostic lines
    const unsigned char* request;
    int len;
    tagCamRules rules;
    bool retrySilence;          // silence is one failed attempt, not the end
    bool showReply;             // every byte received is printed
};
// Run from top to bottom. Only the first step treats silence as a failed attempt worth repeating;
// in the others silence ends the set-up at once.
const tagCamInitStep kInit[] = {
    {"26", kReset, sizeof kReset, {100, 200, 0, 0, 1, kResetHeads, 1}, true, false},
    {"36", kResume, sizeof kResume, {0, 20, -1, 0, 1, kResumeHeads, 2}, false, true},
    {"31", kCompression, sizeof kCompression, {0, 20, 0, 0, 1, kWriteHeads, 1}, false, false},
    {"31b", kImageSize, sizeof kImageSize, {0, 20, 0, 0, 3, kWriteHeads, 1}, false, false},
};
const int kAttempts = 3;
const int kStepPauseMs = 100;

const tagCamRules kTakeRules = {300, 20, 0, 0, 1, kFrameHeads, 1};
const tagCamRules kLengthRules = {300, 20, 0, 9, 1, kLengthHeads, 1};
// The reply's beginning, and the whole picture of a length.
const tagCamRules kPictureHead = {0, 0, 0, 0, 1, kPictureHeads, 1};
const int kAckLen = 5;  // 76 00 32 00 00 before the JPEG data
const int kReadChunk = 1024;
const int kRefusedPauseMs = 2000;

// Repeats one step until a reply is accepted, up to kAttempts times. A failed write ends it
// immediately, because only a wrong reply, or silence where the step allows it, is retried. The
// verdict of the last attempt decides the result: wrong, wrong, accepted gives true, while three
// wrong replies give false.
bool RunInitStep(ISerBase* port, const tagCamInitStep& step) {
    unsigned char reply[256];
    int got = 0, wrote = 0;
    CamVerdict v = CAM_NO_REPLY;
    for (int attempt = 1; attempt <= kAttempts; attempt++) {
        v = CamTransact(port, step.request, step.len, step.rules, reply, &got, &wrote);
        if (v == CAM_WRITE_FAILED) break;
        if (v == CAM_NO_REPLY) {
            printf("SMCamera DoFunc %s read 0\r\n", step.code);
            if (step.retrySilence) continue;
            break;
        }
        if (step.showReply) {
            for (int i = 0; i < got; i++) printf("%02x ", reply[i]);
            printf("\r\n");
        }
        if (v == CAM_OK) break;
        printf("SMCamera DoFunc %s try %d\r\n", step.code, attempt);
    }
    // A step with several writes reports its byte counts whether it succeeded or not; the others
    // print a line only on success.
    if (step.rules.writes > 1)
        printf("SMCamera DoFunc %s: %d  write:%d  read:%d\r\n", step.code, v == CAM_OK ? 1 : 0,
               wrote, got);
    else if (v == CAM_OK)
        printf("SMCamera DoFunc %s ok\r\n", step.code);
    if (v != CAM_OK) return false;
    // The camera gets this pause only after an accepted step, before the next request is sent.
    SMSleepMs(kStepPauseMs);
    return true;
}

}  // namespace

CSMBase* NewSMCamera() { return new CSMCamera(); }

// The picture buffer is allocated once and reused by every poll. malloc may return NULL, which
// DataGet checks before it touches the port; the destructor frees the buffer.
CSMCamera::CSMCamera()
    : CSMBase(kProfile), m_wPicLen(0), m_szPicName(), m_nPicCount(0),
      m_pPicBuf(static_cast<unsigned char*>(malloc(SM_PIC_BUF_SIZE))) {
    m_nData = 2;
    m_pData = &m_wPicLen;
}

CSMCamera::~CSMCamera() { free(m_pPicBuf); }

// Registers the type row and passes on NeedDef's answer; no definition rows are written here.
int CSMCamera::RegDb(IDbBase* db, int force) {
    if (db == NULL) return 0;
    RegType(db);
    return NeedDef(db, force);
}

// Value 2 is the address of m_szPicName itself, not a copy, so the text behind it changes with the
// next saved picture or no-data store.
intptr_t CSMCamera::DataVal(int fld) {
    if (fld == 1) return m_wPicLen;
    if (fld == 2) return reinterpret_cast<intptr_t>(m_szPicName);
    return -1;
}

// A closed port gives 0, but a missing item or Mode 0 gives 1 without sending anything: no set-up
// is wanted, which is not a failure. Otherwise a failing step returns 0 and leaves the earlier
// steps applied.
int CSMCamera::DoFunc(ISerBase* port, int, int, void*, int) {
    if (port == NULL || !port->IsOpen()) return 0;
    if (m_pItem == NULL || m_pItem->Mode == 0) return 1;
    port->Purge();
    SMSleepMs(1000);
    printf("SMCamera DoFunc 26\r\n");
    for (const tagCamInitStep& step : kInit)
        if (!RunInitStep(port, step)) return 0;
    printf("SMCamera DoFunc ok\r\n");
    return 1;
}

unsigned long CSMCamera::PictureLength(ISerBase* port) {
    unsigned char reply[32];
    int got = 0;
    printf("SMCamera DataGet 34\r\n");
    if (CamTransact(port, kLength, sizeof kLength, kLengthRules, reply, &got) != CAM_OK) return 0;
    // The length is the four bytes after the five-byte head, which makes nine bytes in all. The
    // line printed below shows only the last two of them.
    const unsigned long len = CBufHelper::dwFromBuf(reply + 5);
    printf("SMCamera DataGet 34 ok: %02x %02x=%d\r\n", reply[7], reply[8],
           CBufHelper::wdFromBuf(reply + 7));
    SMSleepMs(100);
    // Refused before reading: a picture whose reply cannot fit the buffer
    // would never be accepted, and an empty one is no picture.
    if (len == 0 || len > static_cast<unsigned long>(SM_PIC_BUF_SIZE - kAckLen)) {
        printf("SMCamera DataGet 34 length refused: %lu\r\n", len);
        return 0;
    }
    return len;
}

// Every stage must succeed before the next is sent, and any failure returns 0. The file name and
// picture count change only after the file is on disk, so a failed poll leaves the previous name
// in place.
int CSMCamera::DataGet(ISerBase* port, int, int) {
    if (port == NULL || !port->IsOpen() || m_pPicBuf == NULL) return 0;
    printf("SMCamera DataGet start...\r\n");
    printf("SMCamera DataGet: Type=%d, SerDef=%s\r\n", port->GetType(), port->GetDef());
    port->Purge();

    unsigned char reply[32];
    int got = 0, wrote = 0;
    printf("SMCamera DataGet 36\r\n");
    const CamVerdict take = CamTransact(port, kTake, sizeof kTake, kTakeRules, reply, &got, &wrote);
    if (take == CAM_WRITE_FAILED)
        printf("SMCamera DataGet 36 write err: %d  cmd:%d\r\n", wrote, static_cast<int>(sizeof kTake));
    if (take == CAM_NO_REPLY) printf("SMCamera DataGet 36 read 0\r\n");
    if (take != CAM_OK) return 0;
    printf("SMCamera DataGet 36 ok\r\n");
    SMSleepMs(300);

    const unsigned long len = PictureLength(port);
    if (len == 0) return 0;
    // Only the low 16 bits are kept, so a picture of 70000 bytes shows as 4464. The transfer below
    // goes on with the full len.
    m_wPicLen = static_cast<unsigned short>(len);

    printf("SMCamera DataGet 32\r\n");
    unsigned char request[16] = {0x56, 0x00, 0x32, 0x0C, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00};
    // Fills bytes 10 to 13; the last two bytes of the 16-byte request follow separately.
    CBufHelper::dwToBuf(request + 10, len);
    request[14] = 0x00;
    request[15] = 0x1A;
    port->Purge();
    if (port->Write(request, sizeof request) != static_cast<int>(sizeof request)) return 0;
    SMSleepMs(300);
    const int received = CamReadAll(port, m_pPicBuf, SM_PIC_BUF_SIZE, kReadChunk);
    tagCamRules picture = kPictureHead;
    // For a length of 30000 the reply must hold 30005 bytes. The check of the beginning alone only
    // decides the pause and the printed flag; this full rule decides whether the picture is saved.
    picture.need = static_cast<int>(len) + kAckLen;
    const bool begins = CamAccepted(m_pPicBuf, received, kPictureHead);
    if (!begins) SMSleepMs(kRefusedPauseMs);
    printf("SMCamera DataGet 32 %d len:%d  photolen:%lu\r\n", begins ? 1 : 0, received, len);
    if (!CamAccepted(m_pPicBuf, received, picture)) return 0;

    char name[SM_PIC_NAME_SIZE];
    // Skipping the acknowledgement makes the file start at FF D8, the JPEG start marker.
    if (!SMCameraSave(SMWallSec(), m_pPicBuf + kAckLen, static_cast<int>(len), name)) {
        printf("SMCamera DataGet file not written in %s\r\n", SMCameraDir());
        return 0;
    }
    SMCopyCut(m_szPicName, sizeof m_szPicName, name);
    m_nPicCount++;
    printf("SMCamera DataGet ok %s\r\n", m_szPicName);
    return 1;
}

// The status text is formatted before the no-data branch empties the name, and this order must
// stay, or the text would lose the last picture. The clearing happens even when there is no
// database to write to.
int CSMCamera::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const int state = StoreState(flags, almBits);
    const int snap = StoreSnap(flags, snapId);
    sid = StoreSid(sid);
    char brief[SM_BRIEF_SIZE];
    SMFormat(brief, sizeof brief, "文件名：%s", m_szPicName);
    // The status text still names the last picture; the row says there is none.
    if (state == SM_STATE_NODATA) {
        m_wPicLen = 0;
        m_szPicName[0] = '\0';
    }
    if (m_pDb == NULL && his == NULL) return 0;
    const char* const name[] = {m_szPicName};
    const tagSMTexts texts = {kFileCol, name, 1};
    // There are no integer columns, hence NULL for the values. A failed status text does not
    // affect the result, as briefCounts is false.
    return StoreValues(state, snap, NULL, sid, his, brief, false, false, &texts);
}

// The copy is cut to four characters and stays terminated by the zeroed fifth. With max 2030,
// "20240115" reads as 2024 and gives 1, while "2000" gives 0.
int ChkVal(char* text, int max) {
    if (text == NULL) return 0;
    char head[5] = {};
    strncpy(head, text, 4);
    const int v = atoi(head);
    return v > 2000 && v <= max ? 1 : 0;
}
