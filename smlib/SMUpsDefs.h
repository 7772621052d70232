// Definition rows of the UPS drivers, as macros so that each driver's table
// is plain data made of the rows it shares.
#ifndef VEK_SMUPSDEFS_H
#define VEK_SMUPSDEFS_H

#include "SMProfile.h"

#define UPS_MIN(x) "最小值|允许最低" x ",低于此值告警"
#define UPS_MAX(x) "最大值|允许最高" x ",超过此值告警"

// A measurement row whose limit texts name x.
#define UPS_ROW(fld, name, label, scale, kind, lo, hi, x) \
    {fld, name, label, scale, kind, lo, UPS_MIN(x), hi, UPS_MAX(x)}
// The rows of three phases: names name1 to name3, labels label + s1 to s3.
#define UPS_ROW3(fld, name, label, s1, s2, s3, lo, hi, x)                \
    UPS_ROW(fld, name "1", label s1, 10, 10, lo, hi, x),                 \
        UPS_ROW((fld) + 1, name "2", label s2, 10, 10, lo, hi, x),       \
        UPS_ROW((fld) + 2, name "3", label s3, 10, 10, lo, hi, x)
// A status row: help text as the low limit's text.
#define UPS_FLAG(fld, name, label, kind, help, hiNote) {fld, name, label, 1, kind, 0, help, 0, hiNote}

// The rows of the single-phase drivers, as CSMUps writes them.
#define UPS_DEF_VIN1 UPS_ROW(1, "Vin1", "输入电压", 10, 6, 2000, 2350, "输入电压")
#define UPS_DEF_FIN UPS_ROW(4, "Fin", "输入频率", 10, 0, 490, 510, "输入频率")
#define UPS_DEF_VOUT UPS_ROW(5, "Vout", "输出电压", 10, 0, 0, 2350, "输出电压")
#define UPS_DEF_AOUT UPS_ROW(6, "Aout", "输出电流", 10, 0, 0, 1500, "输出电流")
#define UPS_DEF_FOUT UPS_ROW(7, "Fout", "输出频率", 10, 0, 490, 2350, "输出频率")
#define UPS_DEF_POUT UPS_ROW(8, "Pout", "输出负载", 10, 0, 2000, 2350, "输出负载")
#define UPS_DEF_B7 UPS_FLAG(11, "b7", "b7市电异常", 1, "1表示异常", "")
#define UPS_DEF_VBATT UPS_ROW(19, "Vbatt", "电池电压", 10, 0, 2000, 2350, "电池电压")
#define UPS_DEF_PBATT {20, "Pbatt", "电池容量", 10, 0, 300, UPS_MIN("容量"), 0, ""}

#endif
