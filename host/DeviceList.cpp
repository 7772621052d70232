/*
 * Turns a text device list into tagHostDevice records. HostReadDevices cuts each line at '#',
 * splits it at blanks and hands the fields to ParseDevice, which takes the positional ones in
 * order and passes the rest to ParseOption. Both parsers return NULL for success or a constant
 * text as the reason, which is printed with the line number. A bad line costs only itself: a
 * record joins the list only when it is complete and its sid is free.
 */
#include "DeviceList.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

namespace {

const char kNoChannel[] = "-";

// The whole of text as an int (base 0: decimal, 0x hex), or false.
bool ParseInt(const std::string& text, int* value) {
    // strtol reads an empty string as 0 without an error, so it is refused first.
    if (text.empty()) return false;
    errno = 0;
    char* end = NULL;
    const long v = strtol(text.c_str(), &end, 0);
    // The end pointer must rest on the NUL, so 12x fails. The range test matters where long has 64
    // bits: 2147483648 fits v but not an int.
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    *value = static_cast<int>(v);
    return true;
}

const size_t kPositional = 6;  // fields before the optional parameters

// One KEY=VALUE field into item; the reason it cannot, or NULL. seen holds
// the keys already given.
const char* ParseOption(const std::string& field, tagSMItem* item, std::string* seen) {
    // The caller has made sure there is an '='. Only the first one splits, so a value may hold
    // more of them.
    const size_t eq = field.find('=');
    const std::string key = field.substr(0, eq);
    const std::string value = field.substr(eq + 1);
    // The blanks around each key make this a whole-key match; a key holds no blank itself, because
    // the fields were split there.
    if (seen->find(" " + key + " ") != std::string::npos) return "a KEY=VALUE field is given twice";
    *seen += " " + key + " ";
    if (key == "AddrStr") {
        // One byte is kept for the NUL, which the copy below takes along.
        if (value.size() >= sizeof item->AddrStr) return "AddrStr is too long";
        memcpy(item->AddrStr, value.c_str(), value.size() + 1);
        return NULL;
    }
    if (key == "DetailMode")
        return ParseInt(value, &item->DetailMode) ? NULL : "DetailMode is not a number";
    if (key == "DetailDev")
        return ParseInt(value, &item->DetailDev) ? NULL : "DetailDev is not a number";
    return "unknown KEY=VALUE field (AddrStr, DetailMode, DetailDev)";
}

// Fills device from the fields of one line; the reason it cannot, or NULL.
const char* ParseDevice(std::vector<std::string> f, tagHostDevice* device) {
    // The first field from index 6 on that holds an '=' ends the positional ones, so an '=' in the
    // name or channel does not count. Eight fields ending in "5 DetailMode=2" give 7 here: param1
    // is 5 and one option is left.
    size_t positional = f.size();
    for (size_t i = kPositional; i < f.size(); i++)
        if (f[i].find('=') != std::string::npos) {
            positional = i;
            break;
        }
    const std::vector<std::string> options(f.begin() + positional, f.end());
    f.resize(positional);
    if (f.size() < kPositional || f.size() > kPositional + 2)
        return "expected: sid type name mode channel addr [p1 [p2]] [KEY=VALUE...]";
    tagSMItem& item = device->item;
    // HostReadDevices passes a plain local, so the record is reset before the line fills it.
    item = tagSMItem();
    if (!ParseInt(f[0], &item.SID) || item.SID < 0) return "sid is not a number >= 0";
    if (!ParseInt(f[1], &item.Type) || item.Type <= 0) return "type is not a type code";
    if (f[2].size() >= sizeof item.Name) return "name is too long";
    memcpy(item.Name, f[2].c_str(), f[2].size() + 1);
    if (!ParseInt(f[3], &item.Mode)) return "mode is not a number";
    if (f[4] != kNoChannel && f[4].find(':') == std::string::npos)
        return "channel is neither NAME:settings nor -";
    device->channel = f[4] == kNoChannel ? "" : f[4];
    if (!ParseInt(f[5], &item.Addr)) return "addr is not a number";
    if (f.size() > 6 && !ParseInt(f[6], &item.Param1)) return "param1 is not a number";
    if (f.size() > 7 && !ParseInt(f[7], &item.Param2)) return "param2 is not a number";
    item.Port = HostChannelPort(device->channel);
    std::string seen;
    for (const std::string& option : options) {
        if (option.find('=') == std::string::npos) return "a positional field after KEY=VALUE";
        const char* why = ParseOption(option, &item, &seen);
        if (why != NULL) return why;
    }
    return NULL;
}

bool SidTaken(const std::vector<tagHostDevice>& devices, int sid) {
    for (const tagHostDevice& d : devices)
        if (d.item.SID == sid) return true;
    return false;
}

}  // namespace

int HostChannelPort(const std::string& channel) {
    // For "ttyUSB2:9600,n,8,1" the name is ttyUSB2, the scan back stops at index 6 and the port is
    // 2. Without a colon the whole text is the name.
    const size_t colon = channel.find(':');
    const std::string name = channel.substr(0, colon);
    size_t digits = name.size();
    while (digits > 0 && isdigit(static_cast<unsigned char>(name[digits - 1]))) digits--;
    int port = 0;
    // At most nine digits are taken. A name without final digits leaves an empty string, which
    // ParseInt refuses, giving 0.
    return ParseInt(name.substr(digits, 9), &port) ? port : 0;
}

int HostReadDevices(FILE* file, const char* where, std::vector<tagHostDevice>* devices) {
    int skipped = 0;
    int lineNo = 0;
    char line[1024];
    while (fgets(line, sizeof line, file) != NULL) {
        lineNo++;
        // A last line without a newline is whole too, as fgets met the end of the file on it.
        const bool whole = strchr(line, '\n') != NULL || feof(file);
        if (!whole) {  // drop the rest of an over-long line
            // Left in place, the tail would be read as another device and put lineNo off.
            int c;
            while ((c = fgetc(file)) != EOF && c != '\n') {
            }
        }
        char* hash = strchr(line, '#');
        if (hash != NULL) *hash = '\0';
        std::istringstream in(line);
        std::vector<std::string> fields;
        for (std::string f; in >> f;) fields.push_back(f);
        // An over-long line is reported even when a comment left it no fields.
        if (fields.empty() && whole) continue;

        tagHostDevice device;
        const char* why = whole ? ParseDevice(fields, &device) : "line is too long";
        // Only accepted devices count, so the sid of a skipped line stays free for a later one.
        if (why == NULL && SidTaken(*devices, device.item.SID)) why = "sid is already used";
        if (why != NULL) {
            printf("[smhost] %s:%d: %s; line skipped\n", where, lineNo, why);
            skipped++;
            continue;
        }
        devices->push_back(device);
    }
    return skipped;
}
