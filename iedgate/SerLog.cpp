// Log lines of the panel's three lists and the texts of operations.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ChanLock.h"
#include "PanelMap.h"
#include "SerHelper.h"

namespace {

const int LOG_LINE_LEN = 32;
const int LOG_TEXT_AT = 12;  // after "MM-DD\0hh:mm\0"
const int LOG_TEXT_MAX = LOG_LINE_LEN - LOG_TEXT_AT;

int _LogCnt[3] = {0, 0, 0};  // counts of callers that bring none

struct OpText {
    BYTE code;
    const char* on;   // value nonzero (outputs) or the table's value (air conditioner)
    const char* off;  // value 0
};
const OpText kOutputTexts[] = {
    {0, "灯具控制 开", "灯具控制 关"},
    {1, "风机控制 开", "风机控制 关"},
    {2, "除湿控制 开", "除湿控制 关"},
};

const BYTE AIRC_CODE = 0xA1;
const struct {
    BYTE value;
    const char* text;
} kAircTexts[] = {
    {0xB9, "空调操作 制冷"},
    {0xBA, "空调操作 制热"},
    {0xBC, "空调操作 关机"},
};
const char* const kAircOther = "空调操作 自定义";

const char* OperationText(BYTE bxx, BYTE bval)
{
    for (const OpText& t : kOutputTexts)
        if (t.code == bxx) return bval ? t.on : t.off;
    if (bxx != AIRC_CODE) return nullptr;
    for (const auto& t : kAircTexts)
        if (t.value == bval) return t.text;
    return kAircOther;
}

const char* RemarkPrefix(int iremote)
{
    if (iremote == 0) return "";
    return iremote == 2 ? "联动" : "远程";
}

// "MM-DD\0hh:mm\0" and the text, cut to fit, zero-padded to 32 bytes.
void BuildLine(BYTE* line, const char* slog)
{
    std::memset(line, 0, LOG_LINE_LEN);
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d", (tmv.tm_mon + 1) % 100, tmv.tm_mday % 100);
    std::memcpy(line, stamp, 5);
    std::snprintf(stamp, sizeof stamp, "%02d:%02d", tmv.tm_hour % 100, tmv.tm_min % 100);
    std::memcpy(line + 6, stamp, 5);
    if (slog) std::memcpy(line + LOG_TEXT_AT, slog, strnlen(slog, LOG_TEXT_MAX));
}

}  // namespace

void CSerHelper::SerLogAdd(ISerBase* pSer, const char* slog, int ikind, WORD* RecCnt)
{
    if (ikind < 0 || ikind > 2) return;
    BYTE line[LOG_LINE_LEN];
    WORD cntAddr = static_cast<WORD>(PNL_LOG_STATE + 16 * ikind + PNL_LOG_RECS);
    // The line, both writes and the count form one unit against the other thread.
    CChanLock lock;
    BuildLine(line, slog);
    SerVarSet(pSer, PNL_LOG_LINE[ikind], line, LOG_LINE_LEN);
    std::printf("LogAdd buf: %04X=%s\n", PNL_LOG_LINE[ikind], reinterpret_cast<const char*>(line));
    if (RecCnt) {
        RecCnt[ikind] = static_cast<WORD>(RecCnt[ikind] + 1);
        SerVarSet(pSer, cntAddr, RecCnt[ikind]);
        std::printf("LogAdd recs: %04X=%d\n", cntAddr, RecCnt[ikind]);
    } else {
        _LogCnt[ikind]++;
        SerVarSet(pSer, cntAddr, static_cast<WORD>(_LogCnt[ikind]));
    }
}

int CSerHelper::SerDxxNote(char* sbuf, BYTE bxx, BYTE bval, int iremote)
{
    const char* text = OperationText(bxx, bval);
    if (!text) {
        sbuf[0] = '\0';
        return 0;
    }
    int n = std::snprintf(sbuf, LOG_LINE_LEN, "%s%s", RemarkPrefix(iremote), text);
    return n < LOG_LINE_LEN ? n : LOG_LINE_LEN - 1;
}
