/*
 * Emulates the panel's end of the A5 5A protocol in memory. Feed() collects the incoming byte
 * stream and cuts it into frames; HandleFrame() carries each one out on the word or register
 * memory, logs it and hands read replies to Reply(), which applies the fault mode before queueing
 * them for TakeOutput(). One non-recursive mutex guards this state. HandleFrame() and Reply() run
 * inside Feed()'s lock, so neither may call a method that locks. SetWord(), LoadText(),
 * DumpWords() and DumpLog() take no lock themselves and rely on the locking methods they call.
 */
#include "panel_engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace vekpanel {

namespace {

const uint8_t kHead0 = 0xA5;
const uint8_t kHead1 = 0x5A;
const uint8_t kCmdRegWrite = 0x80;
const uint8_t kCmdRegRead = 0x81;
const uint8_t kCmdVarWrite = 0x82;
const uint8_t kCmdVarRead = 0x83;

// The key report sent in place of a reply in ReplyMode::Key: a group-1 light
// key, which the gateway ignores.
const uint8_t kStrayKey[] = {0xA5, 0x5A, 0x06, 0x83, 0x0D, 0x10, 0x01, 0x00, 0x00};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    // The cast matters: tolower() is undefined for a negative char, which a non-ASCII byte can be.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Appends to out rather than replacing it, so LoadText() can gather several tokens into one run of
// bytes. An optional 0x prefix is dropped first; an empty token or an odd digit count is refused
// before anything is appended, but a bad digit further on leaves the earlier bytes in out.
bool ParseHex(const std::string& tok, std::vector<uint8_t>* out)
{
    std::string t = tok;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.empty() || t.size() % 2) return false;
    for (size_t i = 0; i < t.size(); i += 2) {
        int hi = HexDigit(t[i]), lo = HexDigit(t[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return true;
}

std::string Hex(const uint8_t* p, size_t n)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        s += b;
    }
    return s;
}

}  // namespace

uint16_t Frame::Word(size_t i) const
{
    // Both bytes must be there: with 3 data bytes, word 0 is read, while word 1 would need index 3
    // and gives 0.
    if (2 * i + 1 >= data.size()) return 0;
    return static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
}

// The size is fixed here at 131072 bytes; the index arithmetic elsewhere relies on it staying 2 *
// kWords.
PanelEngine::PanelEngine() : m_mem(2 * kWords, 0) {}

void PanelEngine::Feed(const uint8_t* bytes, size_t len)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_in.insert(m_in.end(), bytes, bytes + len);
    size_t pos = 0;
    while (pos < m_in.size()) {
        if (m_in[pos] != kHead0) {
            pos++;
            continue;
        }
        // Header and length byte are needed to know the frame's size. The bytes stay in m_in for
        // the next call.
        if (m_in.size() - pos < 3) break;
        // Skips just one byte, so in A5 A5 5A the second A5 is still tried as a header.
        if (m_in[pos + 1] != kHead1) {
            pos++;
            continue;
        }
        // The length byte counts what follows it. A5 5A 04 83 20 00 02 has length 4, so total is
        // 7.
        size_t total = 3 + static_cast<size_t>(m_in[pos + 2]);
        if (m_in.size() - pos < total) break;
        HandleFrame(&m_in[pos], total);
        pos += total;
    }
    // Drops the handled bytes in one go after the loop; a partial frame moves to the front.
    // HandleFrame() gets a pointer into m_in, so m_in must not change before this.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(pos));
}

// f points at the A5 and len is the whole frame. A frame too short for its command returns early
// and is neither carried out nor logged; an unknown command is logged with its body but has no
// other effect.
void PanelEngine::HandleFrame(const uint8_t* f, size_t len)
{
    if (len < 4) return;  // a header with no command
    Frame fr;
    fr.cmd = f[3];
    const uint8_t* body = f + 4;
    size_t nbody = len - 4;
    switch (fr.cmd) {
    case kCmdVarWrite:
        if (nbody < 2) return;
        fr.addr = static_cast<uint16_t>(body[0] << 8 | body[1]);
        fr.data.assign(body + 2, body + nbody);
        // Addresses count words and memory counts bytes, hence the factor 2. A write past the end
        // wraps: 4 bytes at word FFFF land at 131070, 131071, 0 and 1.
        for (size_t i = 0; i < fr.data.size(); i++)
            m_mem[(2 * static_cast<size_t>(fr.addr) + i) % m_mem.size()] = fr.data[i];
        break;
    case kCmdVarRead: {
        if (nbody < 3) return;
        fr.addr = static_cast<uint16_t>(body[0] << 8 | body[1]);
        uint8_t n = body[2];
        // Only the count is logged for a read; DumpLog() prints it from data[0].
        fr.data.assign(1, n);
        // The reply repeats address and count ahead of the data. For n = 2 the length byte is 8
        // and the whole reply has 11 bytes.
        std::vector<uint8_t> r = {kHead0, kHead1, static_cast<uint8_t>(4 + 2 * n), kCmdVarRead,
                                  body[0], body[1], n};
        for (size_t i = 0; i < 2u * n; i++)
            r.push_back(m_mem[(2 * static_cast<size_t>(fr.addr) + i) % m_mem.size()]);
        Reply(std::move(r));
        break;
    }
    case kCmdRegWrite:
        if (nbody < 1) return;
        fr.addr = body[0];
        fr.data.assign(body + 1, body + nbody);
        // Registers hold one byte each, and the mask wraps the number within the 256 of them.
        for (size_t i = 0; i < fr.data.size(); i++) m_reg[(fr.addr + i) & 0xFF] = fr.data[i];
        break;
    case kCmdRegRead: {
        if (nbody < 2) return;
        fr.addr = body[0];
        uint8_t n = body[1];
        fr.data.assign(1, n);
        std::vector<uint8_t> r = {kHead0, kHead1, static_cast<uint8_t>(3 + n), kCmdRegRead, body[0], n};
        for (size_t i = 0; i < n; i++) r.push_back(m_reg[(fr.addr + i) & 0xFF]);
        Reply(std::move(r));
        break;
    }
    default:
        fr.data.assign(body, body + nbody);
        break;
    }
    // Reached after the reply is queued, whatever the mode, so a read that Silent left unanswered
    // is still logged.
    m_log.push_back(std::move(fr));
}

// Takes the proper reply by value because the fault modes alter it in place. Both word and
// register reads come through here.
void PanelEngine::Reply(std::vector<uint8_t> reply)
{
    switch (m_mode) {
    case ReplyMode::Normal:
        break;
    case ReplyMode::Silent:
        return;
    case ReplyMode::Short:
        // Rounds down: an 11-byte reply is cut to 5 bytes.
        reply.resize(reply.size() / 2);
        break;
    case ReplyMode::Garbage:
        for (auto& b : reply) {
            // A linear congruential step. m_noise carries on from reply to reply, so the garbage
            // varies within a run but repeats from run to run for the same traffic.
            m_noise = m_noise * 1103515245u + 12345u;
            b = static_cast<uint8_t>(m_noise >> 16);
        }
        break;
    case ReplyMode::Key:
        reply.assign(kStrayKey, kStrayKey + sizeof kStrayKey);
        break;
    }
    m_out.insert(m_out.end(), reply.begin(), reply.end());
}

// Works on bytes, not frames: a small max may split a frame, and the rest comes with the next
// call. Returns 0 once the queue is empty, which ends the loop in PanelPty::Flush().
size_t PanelEngine::TakeOutput(uint8_t* buf, size_t max)
{
    std::lock_guard<std::mutex> g(m_mutex);
    size_t n = m_out.size() < max ? m_out.size() : max;
    std::copy(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(n), buf);
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

size_t PanelEngine::PendingOutput() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_out.size();
}

// Goes straight to the output queue, so the reply mode does not affect it, and the value is not
// stored in panel memory. The length 6 covers command, address, count and value.
void PanelEngine::InjectKey(uint16_t addr, uint16_t value)
{
    const uint8_t key[] = {kHead0, kHead1, 0x06, kCmdVarRead,
                           static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(addr),
                           0x01, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    std::lock_guard<std::mutex> g(m_mutex);
    m_out.insert(m_out.end(), key, key + sizeof key);
}

void PanelEngine::SetMode(ReplyMode mode)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_mode = mode;
}

uint16_t PanelEngine::Word(uint16_t addr) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    // No wrap is needed: word FFFF ends at index 131071, the last byte.
    return static_cast<uint16_t>(m_mem[2u * addr] << 8 | m_mem[2u * addr + 1]);
}

void PanelEngine::SetWord(uint16_t addr, uint16_t value)
{
    SetBytes(addr, {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

void PanelEngine::SetBytes(uint16_t addr, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> g(m_mutex);
    for (size_t i = 0; i < bytes.size(); i++)
        m_mem[(2 * static_cast<size_t>(addr) + i) % m_mem.size()] = bytes[i];
}

std::vector<uint8_t> PanelEngine::Bytes(uint16_t addr, size_t count) const
{
    std::lock_guard<std::mutex> g(m_mutex);
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; i++) out[i] = m_mem[(2 * static_cast<size_t>(addr) + i) % m_mem.size()];
    return out;
}

bool PanelEngine::LoadFile(const std::string& path, std::string* err)
{
    std::ifstream in(path);
    if (!in) {
        if (err) *err = "cannot open " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadText(ss.str(), err);
}

// Stores each line as soon as it parses, so on an error the lines before the bad one stay in
// memory. The lock is taken per line, and frames may be handled in between.
bool PanelEngine::LoadText(const std::string& text, std::string* err)
{
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        lineNo++;
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t colon = line.find(':', start);
        std::vector<uint8_t> addrBytes, bytes;
        // The address follows the token rules too: "3500" and "35" (word 0035) pass, "350" does
        // not. An address with nothing after the colon is accepted and stores nothing.
        bool ok = colon != std::string::npos && ParseHex(line.substr(start, colon - start), &addrBytes) &&
                  addrBytes.size() <= 2;
        std::istringstream toks(ok ? line.substr(colon + 1) : std::string());
        std::string tok;
        while (ok && toks >> tok) ok = ParseHex(tok, &bytes);
        if (!ok) {
            if (err) *err = "line " + std::to_string(lineNo) + ": expected ADDR: HEX...";
            return false;
        }
        uint16_t addr = 0;
        for (uint8_t b : addrBytes) addr = static_cast<uint16_t>(addr << 8 | b);
        SetBytes(addr, bytes);
    }
    return true;
}

std::vector<Frame> PanelEngine::Log() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_log;
}

void PanelEngine::ClearLog()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_log.clear();
}

// The address wraps from FFFF to 0000. Each word is read under its own lock, so a write arriving
// meanwhile can show in part of the line.
std::string PanelEngine::DumpWords(uint16_t addr, size_t count) const
{
    std::string s;
    char b[8];
    for (size_t i = 0; i < count; i++) {
        std::snprintf(b, sizeof b, i ? " %04X" : "%04X", Word(static_cast<uint16_t>(addr + i)));
        s += b;
    }
    return s;
}

std::string PanelEngine::DumpLog() const
{
    // Reads show their count, writes their bytes.
    static const struct {
        uint8_t cmd;
        const char* head;
        bool isRead;
    } kKinds[] = {{kCmdVarWrite, "W %04X ", false}, {kCmdVarRead, "R %04X %u", true},
                  {kCmdRegWrite, "w %02X ", false}, {kCmdRegRead, "r %02X %u", true}};
    std::string s;
    char b[32];
    // Log() returns a copy, so Feed() is not held up while the text is built.
    for (const Frame& f : Log()) {
        const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return k.cmd == f.cmd; });
        if (kind == std::end(kKinds)) {
            std::snprintf(b, sizeof b, "? %02X ", f.cmd);
            s += b + Hex(f.data.data(), f.data.size());
        } else if (kind->isRead) {
            // The count is printed in decimal: a read of 0x20 words at 2000 gives "R 2000 32".
            std::snprintf(b, sizeof b, kind->head, f.addr, f.data.empty() ? 0u : f.data[0]);
            s += b;
        } else {
            std::snprintf(b, sizeof b, kind->head, f.addr);
            s += b + Hex(f.data.data(), f.data.size());
        }
        s += "\n";
    }
    return s;
}

// Names must match exactly, case included; mode is left untouched when none does.
bool ParseReplyMode(const std::string& name, ReplyMode* mode)
{
    static const struct {
        const char* name;
        ReplyMode mode;
    } kModes[] = {{"normal", ReplyMode::Normal}, {"silent", ReplyMode::Silent}, {"short", ReplyMode::Short},
                  {"garbage", ReplyMode::Garbage}, {"key", ReplyMode::Key}};
    for (const auto& m : kModes) {
        if (name == m.name) {
            *mode = m.mode;
            return true;
        }
    }
    return false;
}

}  // namespace vekpanel
