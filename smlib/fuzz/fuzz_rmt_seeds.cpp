// Writes seeds for fuzz_rmt into a folder: for each call the selector and
// the sound replies of a willing module.
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Puts 0xAA, a zero, the data length and cmd before the data, and the XOR of cmd and data and then
// 0x55 after it. Frame(0x06, {0x17}) gives AA 00 01 06 17 11 55. The length has a single byte, so
// data must stay below 256 bytes.
std::vector<unsigned char> Frame(unsigned char cmd, const std::vector<unsigned char>& data) {
    std::vector<unsigned char> f = {0xAA, 0, static_cast<unsigned char>(data.size()), cmd};
    unsigned char x = cmd;
    for (unsigned char b : data) x ^= b;
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(x);
    f.push_back(0x55);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> four = {1, 2, 3, 4}, zero = {0};
    // Selector, then the requests' CMDs and the data of each reply.
    const std::vector<std::vector<std::vector<unsigned char>>> seeds = {
        {{0}, Frame(0x01, four)},
        {{1}, Frame(0x02, four)},
        {{2}, Frame(0x07, std::vector<unsigned char>(20, 7))},
        {{3}, Frame(0x33, four)},
        {{4}, Frame(0x06, {0x17})},
        {{5}, Frame(0x03, {})},
        {{6}, Frame(0x05, {})},
        {{7}, Frame(0x11, zero)},
        {{8},
         Frame(0x12, zero),
         Frame(0x13, {}),
         Frame(0x13, {}),
         Frame(0x14, zero),
         Frame(0x15, zero)},
        {{9}, Frame(0x04, {}), Frame(0x21, {})},
        {{10}, Frame(0x04, {}), Frame(0x31, {})},
        {{11}, Frame(0x32, {})},
    };
    for (size_t i = 0; i < seeds.size(); i++) {
        std::vector<unsigned char> seed;
        // The parts are joined with nothing between them, since the target reads everything after
        // the selector as one stream. Seed 4 becomes 04 AA 00 01 06 17 11 55.
        for (const auto& part : seeds[i]) seed.insert(seed.end(), part.begin(), part.end());
        // The list is in selector order, so the number in the file name is also the selector: m8
        // holds the five replies of call 8.
        const std::string path = std::string(argv[1]) + "/m" + std::to_string(i);
        FILE* f = fopen(path.c_str(), "wb");
        const bool written = f != NULL && fwrite(seed.data(), 1, seed.size(), f) == seed.size();
        // A short write is reported only after fclose has run, so the file does not stay open.
        if (f == NULL || fclose(f) != 0 || !written) return 1;
    }
    return 0;
}
