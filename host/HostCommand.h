// Commands to smhost's control FIFO, one a line, each answered by a line on
// stdout. The one command calls a driver's DoFunc for a configured device:
//
//   do SID CMD [DATA [LEN]]
//
// CMD is an integer (decimal or 0x hex). DATA is what DoFunc's data points to:
//   (none) or -   no data (NULL), LEN 0
//   N             an int holding N (decimal, 0x hex, may be negative), LEN 4
//   x:HEX         the bytes of HEX ("x:00FF" is 00 FF), LEN their number
//   @N            no data to point to: the pointer is the number N itself
//                 (the display's variable address), LEN 0
//   t:TEXT        the rest of the line as a NUL-terminated text, blanks
//                 included, LEN its length; nothing may follow
// LEN, an integer, replaces the length that DATA gives.
//
//   do 7 5 x:00FF          discharge switch on
//   do 8 0x80040 0x0102    220 V module, vendor write of register 0x40
//   do 9 11                alarm relay on
//   do 10 3 - 2            display page 2
//   do 10 1 @0x1000 7      display variable 0x1000 = 7
//   do 11 32 t:水浸告警     alarm text for the SMS drivers
#ifndef VEK_HOSTCOMMAND_H
#define VEK_HOSTCOMMAND_H

#include <stdint.h>

#include <string>
#include <vector>

struct tagHostCommand {
    int sid = 0;
    int cmd = 0;
    enum Kind { NONE, INT, BYTES, NUMBER, TEXT } kind = NONE;
    int value = 0;               // INT
    uintptr_t number = 0;        // NUMBER
    std::vector<unsigned char> bytes;  // BYTES; TEXT with its NUL
    int len = 0;

    // What DoFunc's data is: NULL, the int, the bytes, or the number.
    void* Data();
};

// Parses one line; the reason it is not a command, or "" (then *command
// holds it).
std::string HostParseCommand(const std::string& line, tagHostCommand* command);

#endif
