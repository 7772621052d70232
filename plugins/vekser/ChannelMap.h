// Where a channel NAME lives. Looked up in order:
//   1. the environment variable VEKSER_MAP, entries separated by ';':
//        VEKSER_MAP="ttySP4=/tmp/room/panel;ttyUSB2=/dev/ttyUSB2;VEKI1=file:/tmp/room/dio"
//   2. the file ./vekser.conf, the same entries one per line ('#' starts a
//      comment line);
//   3. /dev/NAME.
// A target written "file:PATH" names a plain file (the digital-I/O state
// file) rather than a device.
#ifndef VEKSER_CHANNELMAP_H
#define VEKSER_CHANNELMAP_H

#include <string>

struct SChannelTarget {
    std::string path;
    bool bFile;  // given as "file:PATH"
};

SChannelTarget ResolveChannel(const std::string& name);

#endif
