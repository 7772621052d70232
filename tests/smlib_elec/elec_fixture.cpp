/*
 * Turns short register texts into complete Modbus replies and a driver's value block back into
 * text, so that a meter test is one table row of plain strings. Words parses the text into a
 * register map, Answer formats a window of that map as a reply frame, and Ask pairs the frame with
 * its request. RunMapCases plays such pairs to a new CSMElec and compares what Values prints.
 * FakeWall stands apart: its objects share one static time, so two alive together would overwrite
 * each other's.
 */
#include "elec_fixture.h"

#include "SMClock.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <time.h>

#include <sstream>
#include <stdexcept>

namespace elec {

namespace {

// Entry i names vals[i], so this order has to follow the driver's value block.
const char* const kNames[ELEC_NVALS] = {
    "Ygzdn", "Zyggl", "Ayggl", "Byggl", "Cyggl", "Zwggl", "Awggl", "Bwggl",
    "Cwggl", "Zszgl", "Aszgl", "Bszgl", "Cszgl", "Zglys", "Aglys", "Bglys",
    "Cglys", "Pl",    "Ady",   "Bdy",   "Cdy",   "Adl",   "Bdl",   "Cdl",
};

// Copies the bits instead of converting the number: 220.5 becomes 0x435C8000, sent as the words
// 435C and 8000.
unsigned FloatBits(float f) {
    unsigned u;
    memcpy(&u, &f, sizeof u);
    return u;
}

void Put32(Regs& regs, int reg, unsigned v, bool lowFirst) {
    regs[reg] = lowFirst ? v & 0xFFFF : v >> 16;
    regs[reg + 1] = lowFirst ? v >> 16 : v & 0xFFFF;
}

long long g_wall = 0;

long long FakeWallSec() { return g_wall; }

}  // namespace

FakeWall::FakeWall() {
    set(2015, 3, 15, 12, 0);
    SMSetWallClock(FakeWallSec);
}

FakeWall::~FakeWall() { SMSetWallClock(nullptr); }

void FakeWall::set(int year, int month, int day, int hour, int minute) {
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    g_wall = static_cast<long long>(mktime(&local));
}

long long FakeWall::now() const { return g_wall; }

Regs Words(const std::string& spec) {
    Regs regs;
    std::istringstream in(spec);
    for (std::string word; in >> word;) {
        const size_t eq = word.find('=');
        // Despite its name, digits counts the leading letters; the register number starts at that
        // index and ends before the equals sign.
        size_t digits = 0;
        while (digits < word.size() && isalpha(static_cast<unsigned char>(word[digits]))) digits++;
        if (eq == std::string::npos || digits == 0) throw std::invalid_argument(word);
        const std::string kind = word.substr(0, digits);
        const int reg = std::stoi(word.substr(digits, eq - digits));
        const std::string value = word.substr(eq + 1);
        if (kind == "r" || kind == "s") {
            // Base 0 accepts 0x forms as well as decimal, and the mask keeps a negative number as
            // 16-bit two's complement: -50 is stored as 0xFFCE. A later token for the same
            // register replaces an earlier one, which lets a test append changes to a shared text.
            regs[reg] = static_cast<unsigned>(std::stol(value, nullptr, 0)) & 0xFFFF;
        } else if (kind == "dw" || kind == "sw") {
            Put32(regs, reg, static_cast<unsigned>(std::stoll(value, nullptr, 0)), kind == "sw");
        } else if (kind == "f" || kind == "fsw") {
            Put32(regs, reg, FloatBits(std::stof(value)), kind == "fsw");
        } else if (kind == "qw") {
            const unsigned long long v = std::stoull(value, nullptr, 0);
            // The top 16 bits go first: 42949672960, which is 10 x 2^32, becomes the words 0, 10,
            // 0, 0.
            for (int k = 0; k < 4; k++) regs[reg + k] = (v >> (48 - 16 * k)) & 0xFFFF;
        } else {
            throw std::invalid_argument(word);
        }
    }
    return regs;
}

std::string Answer(int fc, int reg, int count, const Regs& regs, int addr) {
    char head[16];
    snprintf(head, sizeof head, "%02X %02X %02X", addr, fc, 2 * count);
    std::string hex = head;
    for (int k = 0; k < count; k++) {
        const auto it = regs.find(reg + k);
        char word[16];
        snprintf(word, sizeof word, " %02X %02X", it != regs.end() ? it->second >> 8 : 0,
                 it != regs.end() ? it->second & 0xFF : 0);
        hex += word;
    }
    return feeders::Crc(hex);
}

std::string Answer(int fc, int reg, int count, const std::string& spec) {
    return Answer(fc, reg, count, Words(spec));
}

feeders::Exchange Ask(int fc, int reg, int count, const std::string& spec) {
    return {feeders::Req(fc, reg, count), Answer(fc, reg, count, spec)};
}

// Zeros are left out, so a name missing from an expected text asserts that the value is 0.
std::string Values(const int* vals) {
    std::string s;
    for (int i = 0; i < ELEC_NVALS; i++)
        if (vals[i] != 0)
            s += (s.empty() ? "" : " ") + std::string(kNames[i]) + "=" + std::to_string(vals[i]);
    return s;
}

void Fill(CSMElec& sm, int v) {
    for (int& x : sm.m_aVal) x = v;
}

void RunMapCases(const std::vector<MapCase>& cases, int ok) {
    for (const MapCase& c : cases) {
        FakeClock clock;
        CSMElec sm;
        // With 7777 in place beforehand, a value the poll neither sets nor clears shows up in the
        // compared text.
        Fill(sm, 7777);
        tagSMItem item = feeders::Item(1, 0x101, c.mode);
        item.Param1 = c.param1;
        item.Param2 = c.param2;
        sm.DoItem(&item, 0);
        EXPECT_EQ(ok, feeders::Poll(sm, c.script)) << c.name;
        EXPECT_EQ(c.values, Values(sm.m_aVal)) << c.name;
        EXPECT_EQ(c.sleeps, clock.sleeps()) << c.name;
    }
}

}  // namespace elec
