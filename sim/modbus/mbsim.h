// Modbus RTU slave simulator: the register images of the slaves on one line,
// their faults, and the table of function codes they answer.
//
// Function codes are data: each source file registers the codes it serves
// with a static MbFunction object, so a device's vendor codes live in a file
// of their own (fc_<device>.cpp) that the build picks up by itself.
#ifndef VEK_MBSIM_H
#define VEK_MBSIM_H

#include <stdint.h>

#include <map>
#include <string>

// How a slave misbehaves.
enum MbFault {
    MB_FAULT_NONE,       // answers normally
    MB_FAULT_SILENT,     // never answers
    MB_FAULT_BADCRC,     // answers with a wrong CRC
    MB_FAULT_SHORT,      // answers with the first half of the reply only
    MB_FAULT_EXCEPTION,  // answers every request with an exception
    // answers a read (functions 1 to 4) without its last register, or for
    // coils its last byte: a well-formed reply, byte count and CRC agreeing
    MB_FAULT_FEWER,
};

// Registers (or coils) of one table, by number.
typedef std::map<uint16_t, uint16_t> MbTable;

struct MbSlave {
    // Tables by name: "hr" holding registers (3, 6, 16), "ir" input
    // registers (4); a profile's functions may keep tables of their own.
    std::map<std::string, MbTable> tables;
    std::string profile;                   // selects a profile's functions
    MbFault fault = MB_FAULT_NONE;
    uint8_t exception = 4;                 // code of MB_FAULT_EXCEPTION
};

typedef std::map<uint8_t, MbSlave> MbImage;

// A function code's handler: pdu is the request from the function code on
// (len bytes, CRC removed); writes the reply PDU from the function code on
// into out (room for 253 bytes) and returns its length, or a negative
// Modbus exception code.
typedef int (*MbHandler)(MbSlave& slave, const uint8_t* pdu, int len, uint8_t* out);

enum { MB_EX_FUNCTION = 1, MB_EX_ADDRESS = 2, MB_EX_VALUE = 3 };

// Registers handler for fc; with a profile, only for the slaves of that
// profile, ahead of the handler without one.
struct MbFunction {
    MbFunction(uint8_t fc, MbHandler handler, const char* profile = "");
};

// The handler of fc for slave, NULL when none is registered.
MbHandler MbFindFunction(uint8_t fc, const MbSlave& slave);

// The reply to one request frame (with CRC) into out (room for 256 bytes):
// its length, 0 for no reply (bad CRC, another slave, silent fault).
int MbAnswer(MbImage& image, const uint8_t* frame, int len, uint8_t* out);

// One command line:
//   set ADDR TABLE REG VALUE...   values of table ("hr", "ir", ...) from REG on
//   profile ADDR NAME             the slave answers with NAME's functions
//   fault ADDR none|silent|badcrc|short|exception|fewer [CODE]
//   load FILE                     the lines of an image file
// Blank lines and '#' comments do nothing. Image files hold set and profile
// lines; a set line may leave out the word "set". Empty on success, else
// what is wrong.
std::string MbCommand(MbImage& image, const std::string& line);
// Every line of an image file; empty on success, else "file:line: what".
std::string MbLoad(MbImage& image, const std::string& path);

#endif
