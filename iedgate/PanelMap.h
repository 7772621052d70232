// Variables of the touch panel that the gateway reads or writes (word
// addresses) and the layout of its frames.
#ifndef VEK_PANELMAP_H
#define VEK_PANELMAP_H

#include "vektypes.h"

// Frames: A5 5A length command ...; addresses and words big-endian.
enum : BYTE {
    PNL_HEAD0 = 0xA5,
    PNL_HEAD1 = 0x5A,
    PNL_CMD_REG_WRITE = 0x80,
    PNL_CMD_REG_READ = 0x81,
    PNL_CMD_VAR_WRITE = 0x82,
    PNL_CMD_VAR_READ = 0x83,
    PNL_REG_PAGE = 0x03,
};
const int PNL_READ_HEAD = 7;   // A5 5A len 83 aH aL n before the data of a read reply
const int PNL_KEY_LEN = 9;     // a key report: A5 5A 06 83 aH aL 01 vH vL
const int PNL_MAX_WORDS = 5;   // words that fit a SerUpdX frame

enum : WORD {
    PNL_START = 0x00F2,         // 1 once the panel channel is open
    PNL_KEY_PAGE = 0x00E0,      // + list: page keys of the log lists
    PNL_KEY_CFG_SAVE = 0x00F3,  // configuration saved
    PNL_CFG_SAVED = 0x00FF,     // key, and the flag the gateway writes back
    PNL_XFMR_ROWS = 0x0100,     // + 16r
    PNL_ENVIR_ROWS = 0x0500,    // + 3r
    PNL_GAS_ROWS = 0x05F0,      // + 4r
    PNL_O3_ROWS = 0x05F4,       // + 3r
    PNL_LEVEL_ROWS = 0x0600,    // + 2r
    PNL_AIRC = 0x0700,          // status, temperature, humidity
    PNL_STATE = 0x0800,         // + slot: device state
    PNL_ICON = 0x0D00,          // + 16g + 3k + j: control-key icons; keys of outputs 0 to 2
    PNL_KEY_AIRC = 0x0DA1,      // air-conditioner command key
    PNL_CFG_IMAGE = 0x2000,     // 1280 words
    PNL_LOG_STATE = 0x3D00,     // + 16L: 16 words per list
    PNL_NAME_LEN = 0x5008,      // + 16 * slot: name display length
    PNL_SHOW = 0x6000,          // + slot: show word
};

const WORD PNL_LOG_LINE[3] = {0x3100, 0x3500, 0x3900};  // new line of list 0, 1, 2
// Words of a log-list state block.
const int PNL_LOG_PER_PAGE = 5;  // lines per page << 4
const int PNL_LOG_RECS = 7;
const int PNL_LOG_PAGE = 8;

// Show/hide values.
const WORD PNL_SHOWN = 0, PNL_HIDDEN = 0xFF;
const WORD PNL_NAME_SHOWN = 14, PNL_NAME_HIDDEN = 0;
const WORD PNL_ICON_SHOWN = 0, PNL_ICON_HIDDEN = 16;
const WORD PNL_DISPLAY_HIDDEN = 0xFF00;  // + 16 per further display of a device

// Device kinds; slot = 16 * kind + number.
enum {
    KIND_ENVIR = 0,   // temperature and humidity
    KIND_BODY = 1,    // presence detectors
    KIND_SMOKE = 2,   // smoke detectors
    KIND_GAS = 3,     // SF6 and O2
    KIND_O3 = 4,      // ozone
    KIND_XFMR = 5,    // transformer temperatures A, B, C
    KIND_LEVEL = 6,   // water level
    KIND_AIRC = 7,    // air conditioners, counted per group
    KIND_COUNT = 8,
};

// Value displays of a device kind: description word of the first display at
// first + stride * number, each further display 16 words higher.
struct PanelDisplays {
    WORD first;
    WORD stride;
    int count;
};
const PanelDisplays PNL_DISPLAYS[KIND_COUNT] = {
    {0x4000, 32, 2}, {0, 0, 0}, {0, 0, 0}, {0x4200, 32, 2},
    {0x4600, 16, 1}, {0x4800, 48, 3}, {0x4700, 16, 1}, {0x4400, 32, 2},
};
const WORD PNL_VALUE_OFFSET = 14;  // a display's value word follows its description

#endif
