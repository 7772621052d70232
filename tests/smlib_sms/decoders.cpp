/*
 * Runs SMS PDUs given as hex text through two outside decoders and returns what they make of them.
 * Gammu writes a small Python script and the PDUs to a temporary directory and parses one output
 * line per PDU into a tagGammu. Tshark turns the hex into a capture and returns the dissection as
 * plain text. Both start their programs through Run, which ignores the exit status, so a failing
 * tool shows only in its output.
 */
#include "decoders.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "tempdir.h"

namespace smstest {
namespace {

// Empty fields are printed as "-" and the text as hex, because the reader splits the line at white
// space: a blank field or a space in a message would shift all that follows.
const char kGammuScript[] =
    "import sys, gammu\n"
    "for line in open(sys.argv[1]):\n"
    "    try:\n"
    "        d = gammu.DecodePDU(bytes.fromhex(line.strip()), True)\n"
    "        u = d['UDH']\n"
    "        print('ok', d['Number'] or '-', d['SMSC']['Number'] or '-', d['Coding'],\n"
    "              d['SMSC']['Validity'], u['ID8bit'], u['PartNumber'], u['AllParts'],\n"
    "              d['Text'].encode('utf-8').hex() or '-')\n"
    "    except Exception as e:\n"
    "        print('error', type(e).__name__)\n";

std::string Run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string FromHexText(const std::string& hex) {
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s += static_cast<char>(strtol(hex.substr(i, 2).c_str(), nullptr, 16));
    return s;
}

std::string Dash(const std::string& s) { return s == "-" ? "" : s; }

}  // namespace

std::vector<tagGammu> Gammu(const std::vector<std::string>& pduHex) {
    vektest::TempDir dir;
    std::ofstream(dir.file("read_pdus.py")) << kGammuScript;
    {
        std::ofstream in(dir.file("pdus"));
        for (const std::string& h : pduHex) in << h << "\n";
    }
    std::istringstream out(Run("/usr/bin/python3 " + dir.file("read_pdus.py") + " " + dir.file("pdus") + " 2>&1"));
    std::vector<tagGammu> all;
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream f(line);
        tagGammu g;
        std::string word, text;
        f >> word;
        // Any other line becomes an entry of its own with the line as its error, whether it
        // reports one PDU or the script itself failed.
        if (word != "ok") {
            g.error = line;
        } else {
            f >> g.number >> g.smsc >> g.coding >> g.validity >> g.ref >> g.part >> g.parts >> text;
            g.number = Dash(g.number);
            g.smsc = Dash(g.smsc);
            g.text = FromHexText(Dash(text));
            // A negative part number means the message is not part of a series, so its reference
            // is set to -1 too.
            if (g.part < 0) g.ref = -1;
        }
        all.push_back(g);
    }
    return all;
}

tagGammu Gammu(const std::string& pduHex) {
    std::vector<tagGammu> all = Gammu(std::vector<std::string>{pduHex});
    // Anything but exactly one line is reported as an error, so an empty output does not pass for
    // a decoded message.
    if (all.size() == 1) return all[0];
    tagGammu g;
    g.error = "gammu gave " + std::to_string(all.size()) + " lines";
    return g;
}

std::string Tshark(const std::string& dissector, const std::vector<std::string>& hex) {
    vektest::TempDir dir;
    {
        // Direction I: gsm_sms reads an SMS-SUBMIT only when it comes from
        // the phone.
        std::ofstream in(dir.file("frames.txt"));
        for (const std::string& h : hex) {
            in << "I 000000";
            // The offset 000000 at the start of each line makes text2pcap begin a new packet, one
            // per PDU.
            for (size_t i = 0; i + 1 < h.size(); i += 2) in << " " << h.substr(i, 2);
            in << "\n";
        }
    }
    const std::string pcap = dir.file("frames.pcapng");
    // Link type 147 is the first of the user-defined ones, and the tshark option below binds the
    // dissector to that same number. The two have to change together.
    Run("text2pcap -q -D -l 147 " + dir.file("frames.txt") + " " + pcap + " 2>&1");
    return Run("tshark -r " + pcap + " -o 'uat:user_dlts:\"User 0 (DLT=147)\",\"" + dissector +
               "\",\"0\",\"\",\"0\",\"\"' -V 2>&1");
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line)) lines.push_back(line);
    return lines;
}

}  // namespace smstest
