// libFuzzer target of the drivers: any reply bytes, through a scripted
// channel, into DataGet of every driver the library can create, in every
// Mode, then DataUpd on SQLite databases.
//
// Input: a driver selector byte, a Mode byte (signed), then replies, each a
// length byte and that many bytes; the channel answers the driver's reads
// with them in turn, and with silence once they run out.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz_rig.h"

namespace {

class CScriptSer : public CFuzzSer {
public:
    void Load(const uint8_t* data, size_t size) {
        m_data = data;
        m_size = size;
    }
    int Read(unsigned char* buf, int max, int) override {
        if (m_size == 0 || max <= 0) return 0;
        size_t n = m_data[0];
        m_data++;
        m_size--;
        if (n > m_size) n = m_size;
        // At most max bytes reach the driver; the rest of this reply is
        // dropped.
        const size_t give = n < static_cast<size_t>(max) ? n : static_cast<size_t>(max);
        memcpy(buf, m_data, give);
        m_data += n;
        m_size -= n;
        return static_cast<int>(give);
    }
    int Write(const unsigned char*, int len) override { return len; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CScriptSer ser;
    static tagFuzzRig* rig = FuzzRigMake(&ser);
    static unsigned runs = 0;
    if (size < 2 || rig->drivers.empty()) return 0;
    ser.Load(data + 2, size - 2);
    FuzzRigPoll(rig, data[0] % rig->drivers.size(), static_cast<int8_t>(data[1]));
    if (++runs % 4096 == 0) FuzzRigTrimHistory(rig);
    return 0;
}
