// Decoders that owe nothing to the code under test: gammu's PDU parser (in
// Debian's own Python) and tshark's gsm_sms and ansi_637_trans dissectors,
// fed through text2pcap with a user link type.
#ifndef VEK_TEST_SMS_DECODERS_H
#define VEK_TEST_SMS_DECODERS_H

#include <string>
#include <vector>

namespace smstest {

// One PDU (service-centre part included) as gammu reads it.
struct tagGammu {
    std::string error;     // empty when gammu parsed it
    std::string number;    // "+8612345"
    std::string smsc;      // "" without a centre
    std::string coding;    // "Unicode_No_Compression", "Default_No_Compression", ...
    std::string validity;  // "5M"
    int ref = -1;          // concatenation reference, -1 without a header
    int part = -1;
    int parts = 0;
    std::string text;      // UTF-8
};

std::vector<tagGammu> Gammu(const std::vector<std::string>& pduHex);
tagGammu Gammu(const std::string& pduHex);

// tshark's full dissection of each hex text under the dissector (a TPDU
// for gsm_sms, sent by the phone; a whole message for ansi_637_trans).
std::string Tshark(const std::string& dissector, const std::vector<std::string>& hex);

// The text of the lines of a file.
std::vector<std::string> Lines(const std::string& path);

}  // namespace smstest

#endif
