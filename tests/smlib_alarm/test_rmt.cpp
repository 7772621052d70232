// The remote alarm module's frame protocol (rmt_ calls) on a scripted line:
// the frames each call sends, the checks every reply passes, the caps and
// limits, and the picture upload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SMRmt.h"
#include "alarm_fixture.h"

using almtest::Frame;
using almtest::Text;
using vektest::Bytes;
using vektest::FromHex;
using vektest::Hex;

namespace {

// Tests script pairs of request and reply with ser.expect, call an rmt_ function and compare its
// result, 0 for success and 1 for failure. Frame builds a frame from a command and its data, and
// Text gives a string's bytes with the closing NUL. The rmt_ functions take no line argument: they
// use the port that DoItem bound, as the last test shows by binding a null one. An empty scripted
// reply stands for silence, and pending() at 0 proves that each scripted request was really sent.
class Rmt : public almtest::ModuleLine {};

}  // namespace

TEST_F(Rmt, RequestsGoOutAsTheirFrames) {
    // Spelled out by hand to pin the layout: AA, LEN in two bytes with the high one first, CMD 32,
    // data 01 01, CHK, end byte 55. CHK is the XOR of CMD and data without LEN: 32 ^ 01 ^ 01 = 32.
    ser.expect("AA 00 02 32 01 01 32 55", Frame(0x32));
    EXPECT_EQ(0, rmt_ctrl_relay(1, 1));

    char phone[] = "8613800138000";
    char text[] = "abc";
    Bytes data = Text(phone);
    const Bytes t = Text(text);
    data.insert(data.end(), t.begin(), t.end());
    // 13 digits and a NUL, then 3 letters and a NUL, make 18 = 0x12, the LEN checked after the
    // call.
    ASSERT_EQ(18u, data.size());
    ser.expect(Frame(0x11, data), Frame(0x11, "00"));
    // Preset to a value the reply does not carry, so the 0 found later must come from the reply's
    // data byte.
    unsigned char out = 0xEE;
    EXPECT_EQ(0, rmt_send_sms(phone, text, &out));
    EXPECT_EQ(0, out);
    EXPECT_EQ("AA 00 12 11", Hex(ser.writes().back()).substr(0, 11)) << "LEN 18";

    char number[] = "12345";
    char said[] = "hi";
    // The spoken text goes out first with command 04, although it is the second argument; command
    // 21 then dials. Local speech has the same first step and ends with 31, which carries no data.
    ser.expect(Frame(0x04, Text(said)), Frame(0x04)).expect(Frame(0x21, Text(number)), Frame(0x21));
    EXPECT_EQ(0, rmt_pstn_dial(number, said));
    ser.expect(Frame(0x04, Text(said)), Frame(0x04)).expect(Frame(0x31), Frame(0x31));
    EXPECT_EQ(0, rmt_tts_local(said));
    EXPECT_EQ(0u, ser.pending());
    // One request each for the relay and the message and two each for dialling and local speech
    // make six.
    EXPECT_GE(ser.purges(), 6) << "every request purges the line first";
}

TEST_F(Rmt, ASequenceEndsAtItsFirstFailure) {
    char number[] = "12345";
    char said[] = "hi";
    ser.expect(Frame(0x04, Text(said)), "");
    EXPECT_EQ(1, rmt_pstn_dial(number, said));
    EXPECT_EQ(1u, ser.writes().size()) << "no dial after the text failed";
}

TEST_F(Rmt, SignalQualityNeedsTheExactHeader) {
    unsigned char q = 0;
    ser.expect(Frame(0x06), "AA 00 01 06 17 11 55");
    EXPECT_EQ(0, rmt_get_sig_qty(&q));
    EXPECT_EQ(0x17, q);
    // Both replies have a correct CHK, since 06 ^ 17 ^ 00 is still 11, so only the header can be
    // the reason to refuse them.
    struct Case {
        const char* name;
        const char* reply;
    } refused[] = {
        {"LEN 2, sound otherwise", "AA 00 02 06 17 00 11 55"},
        {"start byte not AA", "AB 00 01 06 17 11 55"},
    };
    for (const Case& c : refused) {
        // Cleared for each case, to show that a refused reply leaves the caller's byte untouched.
        q = 0;
        ser.expect(Frame(0x06), c.reply);
        EXPECT_EQ(1, rmt_get_sig_qty(&q)) << c.name;
        EXPECT_EQ(0, q) << c.name;
    }
}

TEST_F(Rmt, EveryReplyIsChecked) {
    // Each refused reply is wrong in one respect. In the bad XOR case 03 ^ 07 gives 04 but the
    // frame says 05. The limit lies between 29 and 30 data bytes, and the LEN 29 case also shows
    // that this call accepts data it has no use for.
    struct Case {
        const char* name;
        std::string reply;
        int result;
    } cases[] = {
        {"sound", Frame(0x03), 0},
        {"start byte is not examined", "A0 00 00 03 03 55", 0},
        {"wrong CMD, right CHK and end", Frame(0x04), 1},
        {"bad XOR", "AA 00 01 03 07 05 55", 1},
        {"bad end byte", "AA 00 00 03 03 56", 1},
        {"LEN 30 is beyond the reply buffer", Frame(0x03, Bytes(30, 0)), 1},
        {"LEN 29 fits", Frame(0x03, Bytes(29, 0)), 0},
        {"only the header", "AA 00 00", 1},
        {"silence", "", 1},
        {"one byte short", "AA 00 00 03 03", 1},
    };
    for (const Case& c : cases) {
        ser.expect(Frame(0x03), c.reply);
        EXPECT_EQ(c.result, rmt_clr_tts_text()) << c.name;
    }
    EXPECT_EQ(0u, ser.pending());
}

TEST_F(Rmt, StatusIsReadAsAtMostFourDataBytes) {
    unsigned char st[4] = {};
    ser.expect(Frame(0x02), Frame(0x02, "01 02 03 04"));
    EXPECT_EQ(0, rmt_get_status(st));
    EXPECT_EQ("01 02 03 04", Hex(st, 4));
    // LEN 6: the fifth and sixth data bytes are taken as CHK and end byte.
    ser.expect(Frame(0x02), Frame(0x02, "01 02 03 04 05 06"));
    // CMD and the first four data bytes XOR to 06, but the byte in the place of CHK is 05, so the
    // reply is refused.
    EXPECT_EQ(1, rmt_get_status(st));
    // 02 ^ 01 ^ 02 ^ 03 ^ 04 = 06. With 06 as fifth data byte and 55 as sixth, the reply passes
    // although it claims LEN 6 and goes on with 00 00.
    const unsigned char x = 0x02 ^ 1 ^ 2 ^ 3 ^ 4;
    ser.expect(Frame(0x02), "AA 00 06 02 01 02 03 04 " + Hex(&x, 1) + " 55 00 00");
    EXPECT_EQ(0, rmt_get_status(st)) << "they happen to match";
}

// Copies of a fixed count take what the reply carries and zeros after it,
// never its check bytes or the bytes of an earlier reply.
TEST_F(Rmt, FixedCopiesPastLenAreZero) {
    struct Case {
        const char* name;
        int cmd;
        int (*call)(unsigned char*);
        // Number of bytes the call must write, whatever the reply's LEN is.
        size_t n;
    } cases[] = {
        {"device id", 0x01, rmt_get_device_id, 4},
        {"status", 0x02, rmt_get_status, 4},
        {"remote request", 0x07, rmt_get_rmt_req, 20},
        {"inputs", 0x33, rmt_read_io, 4},
    };
    for (const Case& c : cases) {
        // One byte more than the largest count, 20, so that there is room for a guard byte in each
        // case.
        unsigned char out[21];
        memset(out, 0xEE, sizeof out);
        ser.expect(Frame(c.cmd), Frame(c.cmd, "11 22"));
        EXPECT_EQ(0, c.call(out)) << c.name;
        Bytes want(c.n, 0);
        want[0] = 0x11;
        want[1] = 0x22;
        // The byte after the count must keep its fill value; for the remote request that means 11
        // 22, eighteen zeros, then EE.
        want.push_back(0xEE);
        EXPECT_EQ(Hex(want), Hex(out, c.n + 1)) << c.name;
    }
}

TEST_F(Rmt, SnapshotNeedsAnEmptyAcknowledgement) {
    char text[] = "cam";
    ser.expect(Frame(0x05, Text(text)), Frame(0x05));
    EXPECT_EQ(0, rmt_set_snapshot(text));
    // A well-formed reply is still refused when it carries data, unlike the replies to command 03
    // above.
    ser.expect(Frame(0x05, Text(text)), Frame(0x05, "00"));
    EXPECT_EQ(1, rmt_set_snapshot(text));
}

TEST_F(Rmt, PictureGoesInChunksOf256) {
    Bytes pic(600);
    for (size_t i = 0; i < pic.size(); i++) pic[i] = static_cast<uint8_t>(i * 7);
    char phone[] = "8613800138000";
    ser.expect(Frame(0x12), Frame(0x12, "00"));
    for (size_t at = 0; at < pic.size(); at += 256) {
        // 600 bytes go as 256, 256 and 88.
        const size_t n = pic.size() - at < 256 ? pic.size() - at : 256;
        ser.expect(Frame(0x13, Bytes(pic.begin() + at, pic.begin() + at + n)), Frame(0x13));
    }
    ser.expect(Frame(0x14), Frame(0x14, "00")).expect(Frame(0x15, Text(phone)), Frame(0x15, "00"));
    EXPECT_EQ(0, rmt_send_mms(phone, pic.data(), pic.size()));
    EXPECT_EQ(0u, ser.pending());
    const auto w = ser.writes();
    // One start (12), three chunks (13), one end (14) and one send (15). Each chunk is 6 bytes
    // longer on the wire: AA, two LEN bytes, CMD, CHK and the end byte.
    ASSERT_EQ(6u, w.size());
    EXPECT_EQ(256u + 6, w[1].size());
    EXPECT_EQ(256u + 6, w[2].size());
    EXPECT_EQ(88u + 6, w[3].size());

    // Drops the earlier writes, so that the count below covers the empty picture alone.
    ser.clearRecords();
    ser.expect(Frame(0x12), Frame(0x12, "00"))
        .expect(Frame(0x14), Frame(0x14, "00"))
        .expect(Frame(0x15, Text(phone)), Frame(0x15, "00"));
    EXPECT_EQ(0, rmt_send_mms(phone, pic.data(), 0)) << "len 0: start, end and send only";
    EXPECT_EQ(3u, ser.writes().size());
}

TEST_F(Rmt, PictureStopsAtTheFirstRefusal) {
    Bytes pic(300, 0x5A);
    char phone[] = "86139";
    struct Case {
        const char* name;
        std::string startReply;
        std::string chunkReply;
        // Writes made before the upload gives up. With 2, the last 44 of the 300 bytes are not
        // sent, nor are the end and send commands.
        size_t writes;
    } cases[] = {
        {"start answers 1", Frame(0x12, "01"), "", 1},
        {"chunk acknowledged with data", Frame(0x12, "00"), Frame(0x13, "13"), 2},
    };
    for (const Case& c : cases) {
        ser.clearRecords();
        ser.expect(Frame(0x12), c.startReply);
        // When the start is refused no chunk may follow, so none is scripted.
        if (!c.chunkReply.empty())
            ser.expect(Frame(0x13, Bytes(pic.begin(), pic.begin() + 256)), c.chunkReply);
        EXPECT_EQ(1, rmt_send_mms(phone, pic.data(), pic.size())) << c.name;
        EXPECT_EQ(c.writes, ser.writes().size()) << c.name;
    }
}

// At most 508 data bytes go out, whatever the lengths of the texts add up
// to in 16 bits.
TEST_F(Rmt, OversizedRequestsAreNotSent) {
    std::string text(500, 'x');
    std::string phone = "861380013800";
    phone += "012";
    ASSERT_EQ(15u, phone.size());
    unsigned char out = 0;
    EXPECT_EQ(1, rmt_send_sms(&phone[0], &text[0], &out)) << "15 + 1 + 500 + 1 bytes";

    // This is the largest request that still goes; the 517 bytes above and the 509-byte picture
    // below fall on the other side of the limit.
    std::string exact(506, 'y');
    char one[] = "";
    ser.expect(Frame(0x11,
                     [&] {
                         Bytes d(1, 0);
                         const Bytes t = Text(exact);
                         d.insert(d.end(), t.begin(), t.end());
                         return d;
                     }()),
               Frame(0x11, "00"));
    EXPECT_EQ(0, rmt_send_sms(one, &exact[0], &out)) << "1 + 506 + 1 = 508 bytes go";

    // 65538 letters and a NUL are 65539 bytes, which is 3 when cut to 16 bits. A limit tested on
    // the cut value would let the request through.
    std::string wraps(65536 + 2, 'z');
    EXPECT_EQ(1, rmt_tts_local(&wraps[0])) << "65539 bytes are no 3-byte request";
    Bytes pic(509);
    EXPECT_EQ(1, rmt_upload_pic(pic.data(), pic.size()));
    EXPECT_EQ(1u, ser.writes().size()) << "only the 508-byte request was written";
}

TEST_F(Rmt, NoPortMeansNoRequest) {
    item.pSer = nullptr;
    // The port is taken over in DoItem, so clearing item.pSer needs this second call to reach the
    // rmt_ functions.
    sm.DoItem(&item, 0);
    unsigned char q = 0;
    EXPECT_EQ(1, rmt_get_sig_qty(&q));
    // Initialising reports 0 even without a port, unlike the request before it.
    EXPECT_EQ(0, rmt_ctrl_init());
}
