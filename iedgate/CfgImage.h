// Layout of the configuration image that the panel keeps at 0x2000.
#ifndef VEK_CFGIMAGE_H
#define VEK_CFGIMAGE_H

#include "vektypes.h"

const int CFG_ALARM_RECS = 0x000;   // 32 x 16 bytes: record kind * 4 + group
const int CFG_DEVICE_RECS = 0x200;  // 112 x 16 bytes: record per device slot
const int CFG_GROUP_RECS = 0x900;   // 4 x 32 bytes
const int CFG_REC_LEN = 16;
const int CFG_GROUP_LEN = 32;
const int CFG_NAME_MAX = 14;
const int CFG_FLAGS_AT = 15;        // flags byte of a device record
const int CFG_GROUP_COUNT_AT = 25;  // lights, fans, dehumidifiers, air conditioners at 25, 27, 29, 31
const int CFG_GROUP_MAX = 4;        // devices of a kind in one group
const int CFG_BLOCK_WORDS = 32;     // the image is read in blocks of 32 words

// Length of a device name: it ends at the first 0x00 or 0xFF, or after 14 bytes.
int CfgNameLen(const BYTE* rec);

#endif
