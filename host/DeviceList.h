// The host's device list: one configured device per line,
//
//   sid  type  name  mode  channel  addr  [param1  [param2]]  [KEY=VALUE...]
//
// separated by blanks or tabs; '#' starts a comment, blank lines are skipped.
// sid, mode, addr and the parameters are integers, type a device type code
// (decimal or 0x hex). name has no blanks and is taken byte for byte (GBK,
// like the database). channel is a channel definition such as
// "ttyUSB0:9600,n,8,1", or "-" for none; devices on the same definition share
// one channel (an RS-485 bus). The optional fields after the positional ones
// set the record's
//   AddrStr=TEXT     network address text (at most 63 bytes)
//   DetailMode=N     2: the digital-input drivers key channel rows by sid,
//                    type and field; otherwise by SIDD and field
//   DetailDev=N      not 0: the digital-input drivers update the device row
// each at most once. A line that does not parse, or repeats a sid, is named
// on stdout and skipped.
#ifndef VEK_DEVICELIST_H
#define VEK_DEVICELIST_H

#include <stdio.h>

#include <string>
#include <vector>

#include "ISMBase.h"

struct tagHostDevice {
    tagSMItem item;        // pSer is set once the channel is open
    std::string channel;   // definition text, empty for none
};

// Appends the devices of the list in file to devices; where names the file
// in the lines printed about malformed lines. The number of lines skipped.
int HostReadDevices(FILE* file, const char* where, std::vector<tagHostDevice>* devices);

// The channel's port number: the digits that end its device name
// ("ttyUSB2:9600,n,8,1" is 2), 0 when there are none.
int HostChannelPort(const std::string& channel);

#endif
