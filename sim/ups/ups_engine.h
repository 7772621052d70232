// UPS simulator engine: the replies of UPS units to the four protocols of
// the UPS drivers - Q1 text queries ("Q1\r" -> "(230.0 ...\r"), the dialect
// with G1 and G3, the smart protocol's single characters ("Y" -> "SM\r\n")
// and the byte frames of three-phase units with a bus address (EA 02 02 EA
// addr cmd sum 16). Request bytes go in, reply bytes come out; every command
// received is logged. Transport-free: the pty program and tests feed it.
#ifndef VEK_UPS_ENGINE_H
#define VEK_UPS_ENGINE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace vekups {

enum class Profile { Q1, East, Smart, III };

// How a unit misbehaves.
enum class Fault {
    None,
    Silent,   // never answers
    NoFrame,  // answers without the reply's closing bytes (CR, CR LF, 16)
    Short,    // answers with the first half of the reply
    Garbled,  // answers with as many pseudo-random bytes as the reply holds
};

// "q1", "east", "smart", "iii"; false for anything else.
bool ParseProfile(const std::string& name, Profile* profile);
// "none", "silent", "noframe", "short", "garbled".
bool ParseFault(const std::string& name, Fault* fault);

class UpsEngine {
public:
    // The text profiles serve one unit; the byte-frame profile one unit per
    // address.
    UpsEngine(Profile profile, const std::vector<int>& addrs);

    // Bytes from the line; the replies to every command they complete.
    std::string Feed(const uint8_t* bytes, size_t len);

    // One control line:
    //   reply QUERY TEXT     the reply to QUERY (text profiles; TEXT is the
    //                        rest of the line, without the closing CR / CR LF)
    //   noreply QUERY        QUERY goes unanswered
    //   byte ADDR CMD OFFSET VALUE   a byte of the reply frame to CMD (hex)
    //   word ADDR CMD OFFSET VALUE   a little-endian word there (value decimal)
    //   fault [ADDR] none|silent|noframe|short|garbled
    //   log                  the commands received, one a line
    //   clear                forget them
    // Empty on success, else what is wrong; *out gets the log's lines.
    std::string Command(const std::string& line, std::string* out);

    // Commands received in order: "Q1", "F", "T05", "W", and "1:81" for a
    // frame with command 0x81 to address 1.
    const std::vector<std::string>& Log() const { return m_log; }

private:
    struct Unit {
        Fault fault = Fault::None;
        std::map<std::string, std::string> replies;           // text profiles
        std::map<uint8_t, std::vector<uint8_t>> frames;       // byte frames by command
    };

    std::string Answer(const std::string& command);
    std::string AnswerFrame(const uint8_t* frame);
    std::string Misbehave(const Unit& unit, std::string reply, size_t framing);
    void Defaults();

    Profile m_profile;
    std::map<int, Unit> m_units;  // address 0 for the text profiles
    std::string m_in;
    std::vector<std::string> m_log;
    uint32_t m_noise = 0x2545F491u;
};

}  // namespace vekups

#endif
