// Shared pieces of the power-meter tests: register images written as text,
// the replies a meter gives from them, the value block as text, and a table
// runner for the register maps.
#ifndef VEK_TEST_ELEC_FIXTURE_H
#define VEK_TEST_ELEC_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SMElec.h"
#include "feeder_fixture.h"

namespace elec {

using Regs = std::map<int, unsigned>;

// Register words from "r2=100 s198=-50 dw64=123456 sw0=2200 qw18=10
// f6=220.5 fsw32=1.5": 16-bit (r, s), 32-bit high word first (dw, f) or
// low word first (sw, fsw), 64-bit (qw).
Regs Words(const std::string& spec);

// The reply of slave addr to a read of count registers from reg with
// function fc, registers from regs (0 where not given), with its CRC.
std::string Answer(int fc, int reg, int count, const Regs& regs, int addr = 1);
std::string Answer(int fc, int reg, int count, const std::string& spec);

// The read request and the meter's whole answer from spec.
feeders::Exchange Ask(int fc, int reg, int count, const std::string& spec = "");

// The block's non-zero values, "Ady=2205 Adl=500", in value order.
std::string Values(const int* vals);
// Every value set to v.
void Fill(CSMElec& sm, int v);

// The driver library's wall clock on a local date and time for the
// lifetime of the object.
class FakeWall {
public:
    FakeWall();
    ~FakeWall();
    FakeWall(const FakeWall&) = delete;
    FakeWall& operator=(const FakeWall&) = delete;
    // Local time; month 1 to 12.
    void set(int year, int month, int day, int hour, int minute);
    long long now() const;
};

// One map poll: a meter with Mode mode and the record's parameters answers
// the script; what the block holds after it, and the pauses.
struct MapCase {
    const char* name;
    int mode;
    int param1;
    int param2;
    std::vector<feeders::Exchange> script;
    std::string values;       // Values() after the poll
    std::vector<int> sleeps;  // every pause, ms
};

// Polls each case on a fresh driver whose block held 7777 everywhere; ok is
// the DataGet result every case must give.
void RunMapCases(const std::vector<MapCase>& cases, int ok = 1);

}  // namespace elec

#endif
