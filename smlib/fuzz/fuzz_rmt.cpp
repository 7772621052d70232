// libFuzzer target of the alarm module's frame protocol: a selector byte
// picks an rmt_ call, the rest is what the line delivers, read by the
// layer's own recv_data calls in turn. Every output goes to a block of its
// exact size.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "SMRmt.h"

namespace {

const uint8_t* g_data;
size_t g_size;

int Send(unsigned char*, unsigned long len) { return len <= RMT_FRAME_MAX ? 0 : 1; }

int Recv(unsigned char* buf, unsigned long len, unsigned long* got) {
    const size_t n = len < g_size ? len : g_size;
    memcpy(buf, g_data, n);
    g_data += n;
    g_size -= n;
    *got = n;
    return 0;
}

int Purge(unsigned char) { return 0; }

int Fetch(int (*call)(unsigned char*), size_t n) {
    std::vector<unsigned char> out(n);
    return call(out.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    send_data = Send;
    recv_data = Recv;
    purge_port = Purge;
    g_data = data + 1;
    g_size = size - 1;
    char phone[] = "8613800138000";
    char text[] = "alarm";
    std::vector<unsigned char> pic(300, 0x5A);
    std::vector<unsigned char> one(1);
    switch (data[0] % 12) {
    case 0: Fetch(rmt_get_device_id, 4); break;
    case 1: Fetch(rmt_get_status, 4); break;
    case 2: Fetch(rmt_get_rmt_req, 20); break;
    case 3: Fetch(rmt_read_io, 4); break;
    case 4: Fetch(rmt_get_sig_qty, 1); break;
    case 5: rmt_clr_tts_text(); break;
    case 6: rmt_set_snapshot(text); break;
    case 7: rmt_send_sms(phone, text, one.data()); break;
    case 8: rmt_send_mms(phone, pic.data(), pic.size()); break;
    case 9: rmt_pstn_dial(phone, text); break;
    case 10: rmt_tts_local(text); break;
    default: rmt_ctrl_relay(1, 1); break;
    }
    return 0;
}
