// Touch-panel simulator engine: 64K words of panel memory behind the A5 5A
// frame protocol. Read frames get one reply, write frames are stored without
// an answer, key reports are queued on demand. Every frame received is kept
// in a log so that tests can check what the gateway sent.
//
// The engine is transport-free: bytes from the gateway go in with Feed(),
// bytes for the gateway come out with TakeOutput(). PanelSer wraps it as an
// in-process channel, PanelPty serves it on a pty. All members are
// thread-safe.
#ifndef VEK_PANEL_ENGINE_H
#define VEK_PANEL_ENGINE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vekpanel {

// How the panel answers read frames; used to exercise a misbehaving panel.
enum class ReplyMode {
    Normal,   // the proper reply
    Silent,   // no reply at all
    Short,    // the first half of the proper reply
    Garbage,  // as many bytes as the proper reply, all pseudo-random
    Key,      // a 9-byte key report in place of the reply
};

// One frame the panel received.
struct Frame {
    uint8_t cmd = 0;            // 0x82 write, 0x83 read, 0x80/0x81 register
    uint16_t addr = 0;          // word address (register number for 0x80/0x81)
    std::vector<uint8_t> data;  // written bytes; for reads the word count
    uint16_t Word(size_t i) const;  // i-th written word, big-endian
};

class PanelEngine {
public:
    static const size_t kWords = 0x10000;

    PanelEngine();

    // Bytes sent by the gateway; complete frames are handled at once, a
    // partial frame waits for the rest. Bytes before a header are dropped.
    void Feed(const uint8_t* bytes, size_t len);
    // Moves up to max queued bytes for the gateway into buf.
    size_t TakeOutput(uint8_t* buf, size_t max);
    size_t PendingOutput() const;

    // Queues the key report A5 5A 06 83 aH aL 01 vH vL.
    void InjectKey(uint16_t addr, uint16_t value);
    void SetMode(ReplyMode mode);

    uint16_t Word(uint16_t addr) const;
    void SetWord(uint16_t addr, uint16_t value);
    // Stores bytes from the high byte of word addr on (panel-memory order).
    void SetBytes(uint16_t addr, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Bytes(uint16_t addr, size_t count) const;

    // Loads memory from a text file; see LoadText.
    bool LoadFile(const std::string& path, std::string* err);
    // Lines "ADDR: HEX..." store the hex bytes from word ADDR on (tokens of
    // an even number of hex digits, so "0001" is the word 1 and "A5" a byte);
    // blank lines and lines starting with '#' are skipped.
    bool LoadText(const std::string& text, std::string* err);

    std::vector<Frame> Log() const;
    void ClearLog();

    // "WWWW WWWW ..." for count words from addr.
    std::string DumpWords(uint16_t addr, size_t count) const;
    // One line per logged frame: "W 3500 <hex bytes>", "R 2000 32",
    // "w 03 <hex>", "r 03 2".
    std::string DumpLog() const;

private:
    void HandleFrame(const uint8_t* f, size_t len);
    void Reply(std::vector<uint8_t> reply);

    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_mem;   // 2 bytes per word, high byte first
    uint8_t m_reg[256] = {};
    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_out;
    std::vector<Frame> m_log;
    ReplyMode m_mode = ReplyMode::Normal;
    uint32_t m_noise = 0x1234567u;
};

// "normal", "silent", "short", "garbage", "key"; false for anything else.
bool ParseReplyMode(const std::string& name, ReplyMode* mode);

}  // namespace vekpanel

#endif
