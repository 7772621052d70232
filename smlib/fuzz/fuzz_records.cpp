// libFuzzer target of the monitoring-protocol record helpers: any bytes as
// a received frame, decoded, and the access record read out of what was
// decoded; each frame in a block of its own exact size.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "SMRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> frame(data, data + size);
    unsigned char decoded[SM_RECORD_DECODED_MAX];
    int n = 0;
    if (!decode_recv_packet(frame.data(), static_cast<int>(size), decoded, &n)) return 0;
    std::vector<unsigned char> exact(decoded, decoded + n);
    unsigned char info[SM_RECORD_INFO_MAX];
    int infoLen = 0;
    handle_recv_packet(exact.data(), n, info, &infoLen);
    // A decoded frame is built again byte for byte.
    unsigned char again[SM_RECORD_FRAME_MAX];
    int len = 0;
    if (n >= 6 && get_cmd_data(again, &len, exact[1], exact[2], exact[3], exact.data() + 6, n - 6) &&
        exact[0] == 0x10 && (len != static_cast<int>(size) || memcmp(again, data, size) != 0))
        __builtin_trap();
    return 0;
}
