// Channel definition texts: "NAME:baud,parity,bits,stop" for a serial line
// ("ttySP4:9600,n,8,1"; parity n, e or o; 5 to 8 data bits; 1 or 2 stop
// bits) and "NAME:" for the digital-I/O channel.
#ifndef VEKSER_SERDEF_H
#define VEKSER_SERDEF_H

#include <termios.h>

#include <string>

struct SLineSettings {
    int nBaud;
    speed_t speed;  // the termios constant of nBaud
    char parity;    // 'n', 'e' or 'o'
    int nBits;
    int nStop;
};

// The NAME before the colon (letters, digits, '_', '-', '.', not starting
// with '.') and the text after it; false with *why set when malformed.
bool SplitDefinition(const char* definition, std::string* name, std::string* rest, std::string* why);

// "9600,n,8,1"; false with *why set when malformed or unsupported.
bool ParseLineSettings(const std::string& text, SLineSettings* settings, std::string* why);

// Raw mode with these settings on tio (taken from the line as it was).
// false when the speed cannot be set.
bool ApplyLineSettings(const SLineSettings& settings, struct termios* tio);

#endif
