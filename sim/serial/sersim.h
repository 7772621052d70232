// Serial-device simulator for the devices that speak no Modbus: one device
// on a line, played by a personality (camera, card reader, networked door
// controller), with faults and a log of every request received.
//
// Personalities are data: each source file registers its answer with a
// static SerPersonality object, so a new device is one more file that the
// build picks up by itself.
#ifndef VEK_SERSIM_H
#define VEK_SERSIM_H

#include <map>
#include <string>
#include <vector>

enum SerFault {
    SER_FAULT_NONE,
    SER_FAULT_SILENT,   // never answers
    SER_FAULT_SHORT,    // the first half of the reply only
    SER_FAULT_LENGTH,   // the reply one byte short: a wrong length
    SER_FAULT_GARBLED,  // the reply with a byte in its middle changed
};

struct SerDevice {
    std::string personality;
    SerFault fault = SER_FAULT_NONE;
    // Settings by name ("picture", "rec", "card", ...), each personality's own.
    std::map<std::string, std::string> settings;

    // The setting as an integer (decimal or 0x hex), def when it is unset.
    long Int(const std::string& key, long def) const;
    std::string Text(const std::string& key, const std::string& def) const;
};

// A reply goes out in bursts, each written whole, with the device's burst
// pause between them.
typedef std::vector<std::string> SerReply;

// A personality's answer to one request (the bytes that arrived before the
// line fell silent); empty for none.
typedef SerReply (*SerHandler)(SerDevice& dev, const std::string& request);

struct SerPersonality {
    SerPersonality(const char* name, SerHandler handler);
};

SerHandler SerFindPersonality(const std::string& name);
// Names of every personality, blank-separated.
std::string SerPersonalities();

// The answer of dev to request with its fault applied.
SerReply SerAnswer(SerDevice& dev, const std::string& request);

// One command line:
//   personality NAME                 the device answers as NAME
//   set KEY VALUE                    a setting of the personality
//   fault none|silent|short|length|garbled
//   load FILE                        the lines of a settings file
// Blank lines and '#' comments do nothing; a settings file may leave out the
// word "set". Empty on success, else what is wrong.
std::string SerCommand(SerDevice& dev, const std::string& line);

// Bytes as hex text "7E 01 00", for the log.
std::string SerHex(const std::string& bytes);

#endif
