/*
 * Runs a fixed dialogue of single-character commands, driven by a table, and turns each text reply
 * into a value of the record's block. One unanswered or unreadable reply ends the poll with 0, and
 * the next poll starts again from the first step. Values the unit does not report are filled in
 * along the way, and the identity texts are constants. DataUpd then stores the block.
 */
#include "SMUpsSmart.h"

#include <string.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMClock.h"
#include "SMFormat.h"
#include "SMUpsAscii.h"

namespace {

#define SMART_HELP(fld, name, label, help) UPS_FLAG(fld, name, label, 0, help, "")
// Row b0 does not use this macro because its high limit text is "0" instead of empty.
#define SMART_ALARM(fld, name, label) SMART_HELP(fld, name, label, "0：正常，1：报警")

const tagSMDefRow kDefs[] = {
    UPS_DEF_VIN1,
    UPS_DEF_FIN,
    UPS_DEF_VOUT,
    UPS_DEF_AOUT,
    UPS_DEF_FOUT,
    UPS_DEF_POUT,
    UPS_FLAG(12, "B6", "电池低电压", 1, "1表示电池低电压", ""),
    UPS_FLAG(13, "B5", "输出过载", 1, "1表示旁路模式", ""),
    UPS_FLAG(14, "B4", "电池逆变模式", 1, "1表示电池逆变输出", ""),
    UPS_FLAG(15, "B3", "在线模式", 0, "1表示在线模式,通常为1", ""),
    UPS_DEF_VBATT,
    UPS_DEF_PBATT,
    {21, "Mbatt", "电池时间", 1, 0, 5, UPS_MIN("电池时间"), 0, ""},
};

// These numbers are a separate scheme from the block's value numbers: 4 is Vout1 here but Fin in
// kDefs and in DataVal. UPS_ROW3 uses three consecutive numbers, so Vin at 1 takes 1 to 3.
const tagSMDefRow kThreePhaseDefs[] = {
    UPS_ROW3(1, "Vin", "输入电压", "Line1", "Line2", "Line3", 2000, 2350, "输入电压"),
    UPS_ROW3(4, "Vout", "输出电压", "Line1", "Line2", "Line3", 2000, 2350, "输出电压"),
    UPS_ROW3(7, "Iin", "输入电流", "Line1", "Line2", "Line3", 0, 150, "输入电流"),
    UPS_ROW3(10, "Iout", "输出电流", "Line1", "Line2", "Line3", 0, 150, "输出电流"),
    UPS_ROW(13, "Fin1", "输入频率", 10, 10, 490, 510, "输入频率"),
    UPS_ROW(16, "Fout1", "输出频率", 10, 10, 490, 510, "输出频率"),
    UPS_ROW3(19, "Pout", "输出功率", "A", "B", "C", 0, 5000, "输出功率"),
    UPS_ROW(22, "Tem", "电池温度", 10, 10, 200, 650, "温度"),
    SMART_HELP(24, "b15", "开关机", "0：开机1：关机"),
    SMART_HELP(25, "b14", "输入开关状态", "0：断开1：闭合"),
    SMART_HELP(26, "b13", "旁路开关状态", "0：断开，1：闭合"),
    SMART_HELP(27, "b12", "输出开关状态", "0：断开1：闭合"),
    SMART_HELP(28, "b11", "电池开关状态", "0：断开1：闭合"),
    SMART_ALARM(29, "b10", "整流器异常"),
    SMART_ALARM(30, "b9", "逆变器异常"),
    SMART_ALARM(31, "b8", "旁路电压异常"),
    SMART_ALARM(32, "b7", "蓄电池异常"),
    SMART_ALARM(33, "b6", "电池温度异常"),
    SMART_ALARM(34, "b5", "负载异常"),
    SMART_ALARM(35, "b4", "内部通信故障"),
    SMART_ALARM(36, "b3", "充电器故障"),
    SMART_ALARM(37, "b2", "切换故障"),
    SMART_ALARM(38, "b1", "风机故障"),
    UPS_FLAG(39, "b0", "模块故障", 0, "0：正常，1：报警", "0"),
    UPS_ROW(40, "Vbatt", "正组电池电压", 1, 10, 2000, 2350, "电池电压"),
    UPS_ROW(41, "Pbatt", "电池容量", 1, 10, 2000, 2350, "电池容量"),
    UPS_ROW(42, "Mbatt", "电池剩于时间", 1, 10, 2000, 2350, "电池剩于时间"),
    UPS_ROW3(55, "VB", "旁路电压", "A", "B", "C", 2000, 2350, "输出电压"),
    UPS_ROW(61, "FB1", "旁路频率A", 10, 10, 490, 510, "输出频率"),
};

// Fed and v4 are not among the stored columns.
const char* const kCols[] = {
    "Vin1", "Vin2", "Vin3", "Vout", "Aout", "Fin", "Fout", "Vbatt", "Pbatt", "Tem",
    "status", "b7", "b6", "b5", "b4", "b3", "b2", "b1", "b0", "Ved", "Aed", "VAed", "Vdc",
    "v1", "v2", "v3", "Pout", "Mbatt",
};

const tagSMProfile kProfile = {
    0x303, "VEK-UPSSMART", "tbUps", kUpsTableCols, kUpsNTableCols, kCols, SM_COUNT(kCols),
    "UPS", "APC UPS Smart...", 0x300, kDefs, SM_COUNT(kDefs), kUpsVars, kUpsNVars, NULL, 0,
};

// How a reply's text becomes its value.
enum SmartKind {
    SMART_OPEN,    // "SM": the dialogue begins
    SMART_TENTHS,  // a decimal number, in tenths
    SMART_INT,     // a decimal number, its integer part
    SMART_FLAGS,   // a hexadecimal number: the status flags
};

// One exchange of the dialogue: the character sent, the pause before the
// read, the reply's kind and the value number it fills.
struct tagSmartStep {
    const char* send;
    int waitMs;
    SmartKind kind;
    int fld;
};
// The order matters. "Y" must come first, because its step zeroes values that later steps fill,
// and DataGet ties its extra assignments to the value numbers 23, 28, 8 and 21. A step moved or
// renumbered takes those assignments with it. Entries with number 0 fill no integer value.
const tagSmartStep kDialogue[] = {
    {"Y", 100, SMART_OPEN, 0},   {"C", 100, SMART_TENTHS, 9}, {"Q", 100, SMART_FLAGS, 0},
    {"g", 100, SMART_INT, 25},   {"B", 100, SMART_TENTHS, 19}, {"f", 100, SMART_TENTHS, 20},
    {"/", 0, SMART_TENTHS, 23},  {"L", 100, SMART_TENTHS, 1}, {"M", 100, SMART_TENTHS, 27},
    {"N", 100, SMART_TENTHS, 28}, {"O", 100, SMART_TENTHS, 5}, {"F", 100, SMART_TENTHS, 7},
    {"P", 100, SMART_TENTHS, 8}, {"j", 100, SMART_INT, 21},
};

const int kReadMax = 50;
const int kRatedVolts = 2200;   // Ved, tenths
const int kInputHz = 500;       // Fin, tenths
const int kCommandPauseMs = 100;

}  // namespace

CSMBase* NewSMUpsSmart() { return new CSMUpsSmart(); }

CSMUpsSmart::CSMUpsSmart() : CSMUpsCommon(kProfile, 36, tagUpsBlock()) {}

CSMUpsSmart::~CSMUpsSmart() {}

intptr_t CSMUpsSmart::DataVal(int fld) {
    tagUpsBlock& b = Block();
    if (fld == 0 || fld == 36) {
        const int spare = b.spare;
        // The value is copied before clearing, so the caller still gets it; a second read of 0
        // gives 0.
        if (fld == 0) b.spare = 0;
        return spare;
    }
    return CSMUpsCommon::DataVal(fld);
}

// The wait passed by the caller is ignored; each step brings its own pause from the table.
int CSMUpsSmart::DataGet(ISerBase* port, int, int) {
    if (port == NULL || port->IsOpen() == 0) return 0;
    tagUpsBlock& b = Block();
    b.spare = 0;
    for (const tagSmartStep& step : kDialogue) {
        const bool open = step.kind == SMART_OPEN;
        // The opening reply needs 4 bytes, "SM" plus the line end; other replies need at least the
        // 2-byte line end, and their content is judged by the parsers below.
        const tagUpsAsciiRules rules = {0, 0, step.waitMs, kReadMax, open ? "SM" : "",
                                        "\r\n", open ? 4 : 2};
        char reply[UPS_ASCII_MAX + 1];
        const int n = UpsAsciiQuery(port, step.send, rules, reply, sizeof reply);
        if (n == 0) return 0;
        const int len = n - 2;
        int value = 0;
        unsigned flags = 0;
        // Parsing comes before any write to the block, so a bad reply leaves its own value alone.
        // Values from earlier steps stay in the block although the poll returns 0.
        if ((step.kind == SMART_TENTHS && UpsDecimal(reply, len, 10, &value) == 0) ||
            (step.kind == SMART_INT && UpsDecimal(reply, len, 1, &value) == 0) ||
            (step.kind == SMART_FLAGS && UpsHex(reply, len, &flags) == 0))
            return 0;
        if (open) {
            b.Fin = b.Vin1 = b.Vin2 = b.Vin3 = 0;
            b.Ved = kRatedVolts;
            for (int i = 0; i < 4; i++) b.v[i] = 0;
        } else if (step.kind == SMART_FLAGS) {
            // The mask keeps the low eight bits, one for each flag: a reply of 108 hexadecimal
            // becomes 08.
            SetFlags(b, flags & 0xFFu);
        } else {
            *IntField(b, step.fld) = value;
        }
        // What the unit does not report.
        if (step.fld == 23) b.VAed = 0;
        // spare was zeroed at the start of the poll, so this sets v3 to 0.
        if (step.fld == 28) b.v[2] = b.spare;
        // The load goes into both fields, since DataUpd prints Aout as the load: a reply of 35.0
        // becomes 350 and shows as 35.0%.
        if (step.fld == 8) b.Aout = b.Pout;
        // The input frequency is not measured: the last step sets it to 50.0 Hz, and it stays 0
        // while the dialogue is incomplete.
        if (step.fld == 21) b.Fin = kInputHz;
    }
    SMCopyCut(b.company, sizeof b.company, "APC");
    SMCopyCut(b.mode, sizeof b.mode, "UPS Smart");
    SMCopyCut(b.version, sizeof b.version, "v");
    // Reached after a full dialogue, so a failed poll does not mark the identity as read.
    b.infoRead = 1;
    return 1;
}

int CSMUpsSmart::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    const tagUpsBlock& b = OpenStore(almBits);
    char head[SM_BRIEF_SIZE];
    // Block values are in tenths, hence the factor: 2305 prints as 230.5V.
    SMFormat(head, sizeof head, "输入电压:%1.1fV, 输出电压:%1.1fV, 输出负载:%1.1f%%", b.Vin1 * 0.1,
             b.Vout * 0.1, b.Aout * 0.1);
    return StoreUps(flags, almBits, snapId, sid, his, head, 3, false);
}

int CSMUpsSmart::DoFunc(ISerBase* port, int, int cmd, void*, int) {
    if (port == NULL || port->IsOpen() == 0) return 0;
    if (cmd != 1) return 1;
    const int sent = SendCommand(port, "W");
    // The pause follows a failed write too; the result is kept from before it.
    SMSleepMs(kCommandPauseMs);
    return sent;
}

int CSMUpsSmart::ChkDef(IDbBase* db, int force) {
    // When NeedDef gives 0, no rows are written and the result is 0.
    if (NeedDef(db, force) == 0) return 0;
    return WriteDefs(db, kThreePhaseDefs, SM_COUNT(kThreePhaseDefs), 1);
}
