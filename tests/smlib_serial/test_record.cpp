// The monitoring-protocol record helpers: frames built, frames decoded and
// the access record read out of a reply. Malformed frames are refused
// without a byte read past them: each frame lies in a heap block of its own
// exact size, so ASan sees any read beyond it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SMRecord.h"
#include "vektest.h"

using vektest::Hex;

namespace {

// body is everything between the start byte and the checksum, already in hex characters. sum is
// taken as given, so a caller can pass a wrong one.
std::string Frame(const std::string& body, const std::string& sum) {
    return "\x7F" + body + sum + "\r";
}

// Builds frames with the encoder under test, so the decoding tests rest on it too. MonitorRequest
// pins that encoder to a frame written out by hand.
std::string Built(unsigned char adr, unsigned char cid1, unsigned char cid2, const std::string& info) {
    unsigned char out[SM_RECORD_FRAME_MAX];
    int len = 0;
    EXPECT_EQ(1, get_cmd_data(out, &len, adr, cid1, cid2,
                              reinterpret_cast<const unsigned char*>(info.data()),
                              static_cast<int>(info.size())));
    return std::string(reinterpret_cast<char*>(out), static_cast<size_t>(len));
}

// Decodes a copy of frame in a block of its exact size: the result, the
// decoded bytes in *decoded.
int Decode(const std::string& frame, std::string* decoded = nullptr) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[frame.size() + 1]);
    memcpy(exact.get(), frame.data(), frame.size());
    unsigned char out[SM_RECORD_DECODED_MAX];
    int n = -1;
    const int r = decode_recv_packet(exact.get(), static_cast<int>(frame.size()), out, &n);
    // The decoded bytes are handed on only after a success; on a refusal the caller's string is
    // emptied, so no stale bytes can be compared.
    if (decoded != nullptr) *decoded = r ? std::string(reinterpret_cast<char*>(out), n) : "";
    return r;
}

// A reply of return code 0 with INFO info.
std::string ReplyFrame(const std::string& info) { return Built(0x01, 0x80, 0x00, info); }

// Fourteen bytes with two decimal digits each where they carry data: card 12345678 from the second
// byte, then 2022-01-31 23:59:58. The explicit 13 is needed because the literal starts with a zero
// byte and would otherwise end there.
std::string Access(unsigned char last) {
    return std::string("\x00\x12\x34\x56\x78\x20\x22\x01\x31\x23\x59\x58\x00", 13) +
           std::string(1, static_cast<char>(last));
}

}  // namespace

TEST(Record, MonitorRequest) {
    unsigned char out[SM_RECORD_FRAME_MAX];
    int len = 0;
    ASSERT_EQ(1, get_monitor_req(out, &len));
    EXPECT_EQ(24, len);
    // The characters of the body add up to 0x3D8, and 0x10000 less that is FC28. A006 announces
    // the six characters F2EE00.
    EXPECT_EQ(Hex(Frame("1001804AA006F2EE00", "FC28")), Hex(out, static_cast<size_t>(len)));
}

TEST(Record, LengthField) {
    struct Case {
        size_t infoBytes;
        // The last three digits count INFO characters, two per byte; the first digit brings the
        // digit sum to a multiple of 16. Nine bytes are 18 characters, 012, whose digits add up to
        // 3, so D leads. 120 bytes give 0F0 and a leading 1.
        const char* length;
    } cases[] = {{0, "0000"}, {3, "A006"}, {9, "D012"}, {120, "10F0"}};
    for (const Case& c : cases) {
        const std::string f = Built(1, 0x80, 0x4A, std::string(c.infoBytes, '\x01'));
        EXPECT_EQ(c.length, f.substr(9, 4)) << c.infoBytes;
        // The 18 fixed characters are the start byte, eight of header, four of length, four of
        // checksum and the end byte.
        EXPECT_EQ(18 + 2 * c.infoBytes, f.size());
    }
    // The two extra bytes hold what a 121st INFO byte would take up, should it not be refused.
    unsigned char out[SM_RECORD_FRAME_MAX + 2];
    int len = 0;
    const std::string big(121, '\x01');
    EXPECT_EQ(0, get_cmd_data(out, &len, 1, 2, 3, reinterpret_cast<const unsigned char*>(big.data()), 121));
    EXPECT_EQ(0, get_cmd_data(out, &len, 1, 2, 3, nullptr, -1));
}

TEST(Record, DecodesASoundFrame) {
    std::string decoded;
    ASSERT_EQ(1, Decode(ReplyFrame(Access(0)), &decoded));
    // Decoding drops the start byte, checksum and end byte but keeps the length field: 30 1C
    // stands for 28 characters, the 14 bytes that follow.
    EXPECT_EQ("10 01 80 00 30 1C " + Hex(Access(0)), Hex(decoded));
    unsigned char info[SM_RECORD_INFO_MAX];
    int n = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, handle_recv_packet(reinterpret_cast<const unsigned char*>(decoded.data()),
                                    static_cast<int>(decoded.size()), info, &n));
    EXPECT_EQ(vektest::Hex(vektest::Gbk("卡号:12345678 时间:2022-01-31 23:59:58\r\n")),
              Hex(testing::internal::GetCapturedStdout()));
    EXPECT_EQ(14, n);
}

TEST(Record, MalformedFramesAreRefused) {
    const std::string good = ReplyFrame(Access(0));
    // Changes one character and leaves the checksum as it was, so a changed body character upsets
    // the sum as well.
    auto with = [&](size_t at, char c) {
        std::string f = good;
        f[at] = c;
        return f;
    };
    struct Case {
        const char* name;
        std::string frame;
    } cases[] = {
        {"last byte not 0D", with(good.size() - 1, '\x0A')},
        {"first byte not 7F", with(0, '~')},
        {"CHKSUM off by one", [&] {
             // The sound frame ends in checksum F810, so its last digit goes from 0 to 1. Going
             // down from 0 would give a character that is no hex digit.
             std::string f = good;
             char& last = f[f.size() - 2];
             last = last == '0' ? '1' : static_cast<char>(last - 1);
             return f;
         }()},
        {"17 bytes", Frame("1001804A000", "0000").substr(0, 17)},
        {"empty", ""},
        {"one byte", "\x7F"},
        {"only SOI and EOI", "\x7F\r"},
        {"a character that is no hex digit", with(20, 'G')},
        {"lower-case hex", with(13, 'a')},
        {"LCHKSUM wrong", with(9, 'B')},
        {"an odd number of characters", good.substr(0, 13) + "0" + good.substr(13)},
        {"INFO of 121 bytes", std::string(1, '\x7F') + std::string(258, '0') + "\r"},
    };
    for (const Case& c : cases) EXPECT_EQ(0, Decode(c.frame)) << c.name;

    // LENID disagreeing with the INFO present, both sums sound. As written
    // LENID is believed: 0xFFE would copy 2047 bytes out of a frame of 14.
    for (int lenId : {0, 26, 28, 30, 0xFFE}) {
        std::string body = "10018000";
        // The length checksum is worked out afresh for each LENID: 28 is 01C, digits 1 and 12,
        // hence 301C; 0xFFE gives 4FFE. The outer remainder turns 16 into 0 for LENID 0. Only the
        // disagreement with the 28 characters present is left to refuse.
        const int nibbles = (lenId & 0xF) + ((lenId >> 4) & 0xF) + ((lenId >> 8) & 0xF);
        char length[8];
        snprintf(length, sizeof length, "%X%03X", (16 - nibbles % 16) % 16, lenId);
        body += length;
        for (unsigned char b : Access(0)) {
            char hex[3];
            snprintf(hex, sizeof hex, "%02X", b);
            body += hex;
        }
        unsigned sum = 0;
        for (unsigned char ch : body) sum += ch;
        char chk[8];
        snprintf(chk, sizeof chk, "%04X", (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
        EXPECT_EQ(lenId == 28 ? 1 : 0, Decode(Frame(body, chk))) << lenId;
    }
}

TEST(Record, AccessRecordChecks) {
    unsigned char info[SM_RECORD_INFO_MAX];
    struct Case {
        const char* name;
        std::string info;
        int result;
        // INFO is copied out and counted before the record is judged, so a refused record still
        // fills info and n.
        int copied;
    } cases[] = {
        {"a nonzero last byte", Access(1), 0, 14},
        {"13 bytes", Access(0).substr(0, 13), 0, 13},
        {"15 bytes", Access(0) + std::string(1, '\0'), 0, 15},
        {"none", "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string decoded;
        ASSERT_EQ(1, Decode(ReplyFrame(c.info), &decoded)) << c.name;
        std::unique_ptr<unsigned char[]> exact(new unsigned char[decoded.size()]);
        memcpy(exact.get(), decoded.data(), decoded.size());
        int n = -1;
        EXPECT_EQ(c.result, handle_recv_packet(exact.get(), static_cast<int>(decoded.size()), info, &n))
            << c.name;
        EXPECT_EQ(c.copied, n) << c.name;
        EXPECT_EQ(Hex(c.info), Hex(info, static_cast<size_t>(c.copied))) << c.name;
    }
    // A LENID beyond the bytes handed in is not followed.
    std::string decoded;
    ASSERT_EQ(1, Decode(ReplyFrame(Access(0)), &decoded));
    // Ten bytes are the six of the header and four of INFO, while the length field still announces
    // 14. Here n must stay untouched, unlike in the cases above.
    std::unique_ptr<unsigned char[]> cut(new unsigned char[10]);
    memcpy(cut.get(), decoded.data(), 10);
    int n = -1;
    EXPECT_EQ(0, handle_recv_packet(cut.get(), 10, info, &n));
    EXPECT_EQ(-1, n);
}
