/*
 * Turns request bytes into the replies of simulated UPS units. Feed cuts the byte stream into
 * commands the way the profile frames them and hands each to Answer (text) or AnswerFrame (byte
 * frames), which log it, look up the stored reply and pass it through Misbehave as the last step.
 * Command edits the same reply tables and faults, so a control line takes effect from the next
 * request on. An unfinished request stays in m_in between calls, so a request may arrive in
 * pieces.
 */
#include "ups_engine.h"

#include <stdio.h>
#include <stdlib.h>

#include <sstream>

namespace vekups {

namespace {

const uint8_t kStart = 0xEA;
const uint8_t kEnd = 0x16;
const size_t kRequestLen = 8;

// Replies of a unit that answers everything, by profile.
const std::map<std::string, std::string> kQ1Replies = {
    {"Q1", "(230.0 000.0 220.0 035 50.0 2.27 25.0 00001000"},
    {"Q2", "(230.0 231.0 229.0"},
    {"F", "#220.0 010 024.0 50.0"},
    {"I", "#VekPower        UPS-1K     V1.02     "},
};
const std::map<std::string, std::string> kEastReplies = {
    {"Q1", "(230.0 000.0 220.0 035 50.0 13.7 25.0 00001000"},
    {"G1", "!013.7 095.0 030 001.0 000.0 000.0 000.0 50.0"},
    {"G3", "!230.0 231.0 229.0 220.0 221.0 219.0 010.0 011.0 012.0 035.0 036.0 037.0"},
    {"F", "#220.0 010.0 024.0 50.0"},
    {"I", "#EastPower       EA860      V2.1      "},
};
const std::map<std::string, std::string> kSmartReplies = {
    {"Y", "SM"},     {"C", "036.0"}, {"Q", "08"},    {"g", "024"},   {"B", "27.20"},
    {"f", "100.0"},  {"/", "001.5"}, {"L", "228.0"}, {"M", "230.0"}, {"N", "226.0"},
    {"O", "220.0"},  {"F", "50.00"}, {"P", "035.0"}, {"j", "0125:"},
};

// Payload lengths of the byte-frame replies (the fields read lie within).
const uint8_t kValuesPayload = 50;
const uint8_t kBatteryPayload = 20;

// Low byte first: 2268 is 0x08DC and is stored as DC 08. There is no bounds check, so offset + 1
// must lie inside the frame.
void PutWord(std::vector<uint8_t>& frame, size_t offset, unsigned v) {
    frame[offset] = static_cast<uint8_t>(v & 0xFF);
    frame[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// The payload length counts address, command and data; the 6 extra bytes are the four in front of
// the address plus checksum and end. Data therefore starts at index 6.
std::vector<uint8_t> Frame(uint8_t payload) { return std::vector<uint8_t>(payload + 6u, 0); }

// Start, lengths, address, command, checksum and end around the data.
std::string Closed(std::vector<uint8_t> frame, int addr, uint8_t cmd) {
    // For a payload of 20 the frame has 26 bytes: 4 to 23 are summed, the checksum goes to 24 and
    // the end byte to 25. The frame is a copy, so the stored one keeps its header and checksum at
    // zero and edits by Command need no new checksum.
    const size_t payload = frame.size() - 6;
    frame[0] = frame[3] = kStart;
    frame[1] = frame[2] = static_cast<uint8_t>(payload);
    frame[4] = static_cast<uint8_t>(addr);
    frame[5] = cmd;
    unsigned sum = 0;
    for (size_t i = 4; i < 4 + payload; i++) sum += frame[i];
    frame[payload + 4] = static_cast<uint8_t>(sum);
    frame[payload + 5] = kEnd;
    return std::string(frame.begin(), frame.end());
}

// The whole text must be a number: "12x" fails at the leftover character. A number too large for
// long is clamped by strtol and then fails the range check. *v may be overwritten even when the
// result is false.
bool ParseInt(const std::string& s, int base, long min, long max, long* v) {
    if (s.empty()) return false;
    char* end = NULL;
    *v = strtol(s.c_str(), &end, base);
    return *end == '\0' && *v >= min && *v <= max;
}

}  // namespace

bool ParseProfile(const std::string& name, Profile* profile) {
    static const std::map<std::string, Profile> names = {
        {"q1", Profile::Q1}, {"east", Profile::East}, {"smart", Profile::Smart}, {"iii", Profile::III}};
    auto it = names.find(name);
    if (it == names.end()) return false;
    *profile = it->second;
    return true;
}

bool ParseFault(const std::string& name, Fault* fault) {
    static const std::map<std::string, Fault> names = {{"none", Fault::None},
                                                       {"silent", Fault::Silent},
                                                       {"noframe", Fault::NoFrame},
                                                       {"short", Fault::Short},
                                                       {"garbled", Fault::Garbled}};
    auto it = names.find(name);
    if (it == names.end()) return false;
    *fault = it->second;
    return true;
}

// Naming an address creates its unit, so a repeated address still gives one unit. Defaults must
// come last because it fills the units that exist by then.
UpsEngine::UpsEngine(Profile profile, const std::vector<int>& addrs) : m_profile(profile) {
    if (profile == Profile::III)
        for (int a : addrs) m_units[a];
    else
        m_units[0];
    Defaults();
}

void UpsEngine::Defaults() {
    for (auto& u : m_units) {
        Unit& unit = u.second;
        if (m_profile == Profile::Q1) unit.replies = kQ1Replies;
        if (m_profile == Profile::East) unit.replies = kEastReplies;
        if (m_profile == Profile::Smart) unit.replies = kSmartReplies;
        // The text profiles are finished here; what follows builds the byte frames, keyed by
        // command.
        if (m_profile != Profile::III) continue;
        // 226.8 V on every phase, 220.0 V out, battery 272 and 24, 50.0 Hz.
        std::vector<uint8_t> values = Frame(kValuesPayload);
        // Values are in tenths and offsets count from the start of the frame, as in the control
        // commands: 2268 at offset 6 is 226.8 V.
        for (size_t offset : {6, 8, 10}) PutWord(values, offset, 2268);
        PutWord(values, 12, 2200);
        PutWord(values, 24, 35);
        PutWord(values, 26, 100);
        PutWord(values, 36, 272);
        PutWord(values, 38, 24);
        PutWord(values, 44, 500);
        unit.frames[0x81] = values;
        std::vector<uint8_t> battery = Frame(kBatteryPayload);
        battery[22] = 95;
        unit.frames[0x86] = battery;
    }
}

std::string UpsEngine::Misbehave(const Unit& unit, std::string reply, size_t framing) {
    switch (unit.fault) {
    case Fault::Silent: return "";
    case Fault::NoFrame: return reply.substr(0, reply.size() - framing);
    case Fault::Short: return reply.substr(0, reply.size() / 2);
    case Fault::Garbled:
        for (char& c : reply) {
            // The generator's state lives on in the engine and is shared by its units, so
            // successive garbled replies differ, while a new engine fed the same way repeats the
            // same sequence. The byte comes from bits 16 to 23, as the low bits of such a
            // generator repeat quickly.
            m_noise = m_noise * 1103515245u + 12345u;
            c = static_cast<char>(m_noise >> 16);
        }
        return reply;
    case Fault::None: break;
    }
    return reply;
}

std::string UpsEngine::Answer(const std::string& command) {
    // Logged before the lookup, so a query that gets no reply shows up in the log too.
    m_log.push_back(command);
    Unit& unit = m_units.begin()->second;
    auto it = unit.replies.find(command);
    if (it == unit.replies.end()) return "";
    const std::string close = m_profile == Profile::Smart ? "\r\n" : "\r";
    return Misbehave(unit, it->second + close, close.size());
}

std::string UpsEngine::AnswerFrame(const uint8_t* frame) {
    const int addr = frame[4];
    const uint8_t cmd = frame[5];
    char entry[16];
    snprintf(entry, sizeof entry, "%d:%02X", addr, cmd);
    m_log.push_back(entry);
    auto u = m_units.find(addr);
    // A request is EA 02 02 EA addr cmd sum 16; the first byte was checked by Feed. For command 81
    // to address 1 the sum is 82, taken modulo 256. A frame failing this is logged but gets no
    // answer.
    const bool good = frame[1] == 2 && frame[2] == 2 && frame[3] == kStart &&
                      frame[6] == static_cast<uint8_t>(addr + cmd) && frame[7] == kEnd;
    if (u == m_units.end() || !good) return "";
    auto f = u->second.frames.find(cmd);
    if (f == u->second.frames.end()) return "";
    // Framing is 1: a NoFrame reply loses its end byte but keeps its checksum.
    return Misbehave(u->second, Closed(f->second, addr, cmd), 1);
}

std::string UpsEngine::Feed(const uint8_t* bytes, size_t len) {
    std::string out;
    for (size_t i = 0; i < len; i++) {
        const char c = static_cast<char>(bytes[i]);
        if (m_profile == Profile::Smart) {
            // Each byte is a complete command here, so nothing is collected in m_in.
            out += Answer(std::string(1, c));
            continue;
        }
        if (m_profile == Profile::III) {
            // Bytes before a start byte are line noise.
            if (m_in.empty() && bytes[i] != kStart) continue;
            m_in += c;
            // Requests have a fixed length, so the eighth byte completes one. All eight are
            // dropped afterwards, whether or not the frame was accepted.
            if (m_in.size() == kRequestLen) {
                out += AnswerFrame(reinterpret_cast<const uint8_t*>(m_in.data()));
                m_in.clear();
            }
            continue;
        }
        if (c == '\n' && m_in.empty()) continue;  // the LF of "Q1\r\n"
        if (c != '\r') {
            // Caps what a line without a CR can pile up: bytes past the 64th are dropped, and the
            // CR then closes the shortened command.
            if (m_in.size() < 64) m_in += c;
            continue;
        }
        out += Answer(m_in);
        m_in.clear();
    }
    return out;
}

std::string UpsEngine::Command(const std::string& line, std::string* out) {
    std::istringstream in(line);
    std::string cmd, a;
    in >> cmd;
    if (cmd.empty() || cmd[0] == '#') return "";
    if (cmd == "reply" || cmd == "noreply") {
        if (m_profile == Profile::III) return "the byte-frame profile has no text replies";
        in >> a;
        if (a.empty()) return cmd + " QUERY";
        std::string text;
        std::getline(in, text);
        // Only the blank that separates QUERY from TEXT goes; further blanks belong to the reply.
        // With no TEXT the reply is empty and the unit answers with the closing bytes alone.
        if (!text.empty() && text[0] == ' ') text.erase(0, 1);
        Unit& unit = m_units.begin()->second;
        if (cmd == "reply")
            unit.replies[a] = text;
        else
            unit.replies.erase(a);
        return "";
    }
    if (cmd == "byte" || cmd == "word") {
        std::string addr, code, offset, value;
        in >> addr >> code >> offset >> value;
        long ad, co, of, v;
        // CMD is read as hex, ADDR and OFFSET as decimal. Offsets start at 6 because Closed
        // overwrites everything before that.
        if (!ParseInt(addr, 10, 0, 255, &ad) || !ParseInt(code, 16, 0, 255, &co) ||
            !ParseInt(offset, 10, 6, 255, &of) ||
            !ParseInt(value, cmd == "byte" ? 16 : 10, 0, cmd == "byte" ? 255 : 65535, &v))
            return cmd + " ADDR CMD OFFSET VALUE";
        auto u = m_units.find(static_cast<int>(ad));
        if (u == m_units.end()) return "no unit at " + addr;
        auto f = u->second.frames.find(static_cast<uint8_t>(co));
        if (f == u->second.frames.end()) return "no reply to " + code;
        const size_t end = static_cast<size_t>(of) + (cmd == "word" ? 2 : 1);
        // The last two bytes are the checksum and end that Closed writes. In the 56-byte reply to
        // 81 a byte may go up to offset 53 and a word up to 52.
        if (end > f->second.size() - 2) return "offset beyond the payload";
        if (cmd == "word")
            PutWord(f->second, static_cast<size_t>(of), static_cast<unsigned>(v));
        else
            f->second[static_cast<size_t>(of)] = static_cast<uint8_t>(v);
        return "";
    }
    if (cmd == "fault") {
        std::string b;
        in >> a >> b;
        Fault fault;
        // A single word is the fault itself and applies to every unit; with two words the first is
        // the address, which is 0 for the text profiles.
        if (b.empty()) {
            if (!ParseFault(a, &fault)) return "fault [ADDR] none|silent|noframe|short|garbled";
            for (auto& u : m_units) u.second.fault = fault;
            return "";
        }
        long ad;
        if (!ParseInt(a, 10, 0, 255, &ad) || !ParseFault(b, &fault))
            return "fault [ADDR] none|silent|noframe|short|garbled";
        auto u = m_units.find(static_cast<int>(ad));
        if (u == m_units.end()) return "no unit at " + a;
        u->second.fault = fault;
        return "";
    }
    if (cmd == "log") {
        for (const std::string& entry : m_log) *out += entry + "\n";
        return "";
    }
    if (cmd == "clear") {
        m_log.clear();
        return "";
    }
    return "unknown command " + cmd;
}

}  // namespace vekups
