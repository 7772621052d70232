// GOOSE frames as tshark decodes them: one row of named fields per frame.
#ifndef VEKTEST_GOOSE_DECODE_H
#define VEKTEST_GOOSE_DECODE_H

#include "ether_tap.h"

#include <map>
#include <string>
#include <vector>

namespace vektest {

using GooseRow = std::map<std::string, std::string>;

// Fields asked of tshark, as the rows name them.
extern const std::vector<std::string> kGooseFields;

// Writes the frames to path (pcap) and decodes them; rows in frame order.
std::vector<GooseRow> decodeGoose(const std::string& path,
                                  const std::vector<CapturedFrame>& frames);
// tshark's full dissection of the file, for "Malformed" checks.
std::string dissect(const std::string& path);

} // namespace vektest

#endif
