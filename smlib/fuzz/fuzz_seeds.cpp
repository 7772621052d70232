// Writes seeds for fuzz_drivers into a folder: for every driver and Mode 0
// to 40, the replies of a device that answers every request well-formed, so
// fuzzing starts past the CRC and length checks.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "BufHelper.h"
#include "fuzz_rig.h"

namespace {

const int kModes = 41;

// Answers each request like a willing slave: the registers or coils a read
// asks for (values from a counter), the head of any other request.
class CResponderSer : public CFuzzSer {
public:
    std::vector<std::vector<unsigned char>> replies;

    int Write(const unsigned char* buf, int len) override {
        if (len < 6) return len;
        std::vector<unsigned char> r(buf, buf + 2);
        const int count = CBufHelper::wdFromBuf(buf + 4);
        const int fc = buf[1];
        const int bytes = fc == 1 || fc == 2 ? (count + 7) / 8 : fc >= 3 && fc <= 4 ? 2 * count : -1;
        if (bytes >= 0 && bytes <= 250) {
            r.push_back(static_cast<unsigned char>(bytes));
            for (int i = 0; i < bytes; i++) r.push_back(static_cast<unsigned char>(m_next++ % 200));
        } else {
            r.assign(buf, buf + 6);
        }
        unsigned char crc[2];
        CBufHelper::wdToBufLH(crc, CBufHelper::crc16(r.data(), static_cast<unsigned char>(r.size())));
        r.insert(r.end(), crc, crc + 2);
        replies.push_back(r);
        m_pending = r;
        return len;
    }
    int Read(unsigned char* buf, int max, int) override {
        const int n = static_cast<int>(m_pending.size()) < max ? static_cast<int>(m_pending.size()) : max;
        memcpy(buf, m_pending.data(), static_cast<size_t>(n));
        m_pending.clear();
        return n;
    }

private:
    std::vector<unsigned char> m_pending;
    unsigned m_next = 1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    CResponderSer ser;
    tagFuzzRig* rig = FuzzRigMake(&ser);
    int written = 0;
    for (size_t d = 0; d < rig->drivers.size(); d++) {
        for (int mode = 0; mode < kModes; mode++) {
            ser.replies.clear();
            FuzzRigPoll(rig, d, mode);
            std::string seed = {static_cast<char>(d), static_cast<char>(mode)};
            for (const auto& r : ser.replies) {
                seed += static_cast<char>(r.size() > 255 ? 255 : r.size());
                seed.append(reinterpret_cast<const char*>(r.data()), r.size() > 255 ? 255 : r.size());
            }
            const std::string path = std::string(argv[1]) + "/d" + std::to_string(d) + "m" +
                                     std::to_string(mode);
            FILE* f = fopen(path.c_str(), "wb");
            const bool ok = f != NULL && fwrite(seed.data(), 1, seed.size(), f) == seed.size();
            if (f == NULL || fclose(f) != 0 || !ok) {
                FuzzRigFree(rig);
                return 1;
            }
            written++;
        }
    }
    FuzzRigFree(rig);
    printf("%d seeds\n", written);
    return 0;
}
