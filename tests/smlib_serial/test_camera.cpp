// The serial camera: its set-up steps, one picture per poll saved in the
// camera folder under the local time, the stored row and status text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "SMCamera.h"
#include "SMClock.h"
#include "feeder_fixture.h"

using feeders::Item;
using vektest::Bytes;
using vektest::FakeSer;
using vektest::FromHex;
using vektest::Gbk;
using vektest::Hex;

namespace {

// Commands and replies are hex text. A reply repeats the command's third byte, and its fifth byte
// must be 00 for the take step to count as done.
const char kTake[] = "56 00 36 01 00";
const char kLength[] = "56 00 34 01 00";
const char kTaken[] = "76 00 36 00 00";

// 2022-01-31 23:59:58 local time.
long long g_wall = 0;
// The driver takes the clock as a plain function, so the time it gives is kept in g_wall, where
// SetUp can set it.
long long FixedWall() { return g_wall; }
long long Local(int y, int mo, int d, int h, int mi, int s) {
    struct tm tm = {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // With -1 mktime finds out by itself whether summer time applies, so the file names come out
    // the same in any time zone.
    tm.tm_isdst = -1;
    return static_cast<long long>(mktime(&tm));
}

// The length goes out as four bytes, highest first: 3000 is 00 00 0B B8. The top byte is not
// masked, so len must fit in 32 bits.
std::string LengthReply(unsigned long len) {
    char hex[64];
    snprintf(hex, sizeof hex, "76 00 34 00 04 %02lX %02lX %02lX %02lX", len >> 24, (len >> 16) & 0xFF,
             (len >> 8) & 0xFF, len & 0xFF);
    return hex;
}

// The read request repeats the announced length in the same byte order. As the fake port expects
// this exact text, a driver asking for another length fails the test.
std::string ReadRequest(unsigned long len) {
    char hex[80];
    snprintf(hex, sizeof hex, "56 00 32 0C 00 0A 00 00 00 00 %02lX %02lX %02lX %02lX 00 1A",
             len >> 24, (len >> 16) & 0xFF, (len >> 8) & 0xFF, len & 0xFF);
    return hex;
}

// A JPEG-looking picture of n bytes.
Bytes Picture(size_t n, uint8_t seed) {
    Bytes p(n);
    // The seed makes pictures of one size differ, so a file holding the wrong picture is noticed.
    for (size_t i = 0; i < n; i++) p[i] = static_cast<uint8_t>(i * 7 + seed);
    // FF D8 is the marker every JPEG begins with; n must be at least 2 for it.
    p[0] = 0xFF;
    p[1] = 0xD8;
    return p;
}

// A file that does not exist gives an empty string and no error, which RefusedPictures uses to
// show that nothing was saved.
std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Gives each test an empty folder, a fixed time and a driver that has its device, so that a poll
// needs only the port's script.
class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        SMSetCameraDir(dir.path().c_str());
        // Two seconds before the end of a month: the third picture taken at this time must roll
        // over into the next day, month and hour.
        g_wall = Local(2022, 1, 31, 23, 59, 58);
        SMSetWallClock(FixedWall);
        sm.DoItem(&item, 0);
    }
    void TearDown() override {
        // Folder and clock are set outside the driver object and would outlast the test, so both
        // are put back.
        SMSetWallClock(nullptr);
        SMSetCameraDir(nullptr);
    }
    // A camera that answers every step; the picture read gives ack, the
    // picture and a trailing ack, read in pieces.
    void Willing(FakeSer& ser, const Bytes& pic) {
        // The three steps in the order of a poll: take a picture, ask for its length, read that
        // many bytes.
        ser.expect(kTake, kTaken);
        ser.expect(kLength, LengthReply(pic.size()));
        ser.expect(ReadRequest(pic.size()), "76 00 32 00 00 " + Hex(pic) + " 76 00 32 00 00");
    }

    FakeClock clock;
    vektest::TempDir dir;
    CSMCamera sm;
    tagSMItem item = Item(41, 0xC00, 1);
};

}  // namespace

TEST_F(Camera, APictureIsSavedUnderTheLocalTime) {
    FakeSer ser;
    const Bytes pic = Picture(3000, 1);
    // The reply to the read request has 5 + 3000 + 5 = 3010 bytes. Three reads of at most 1024 can
    // hold it, and a fourth finds nothing and ends the loop, hence the four 1024s below.
    Willing(ser, pic);
    ASSERT_EQ(1, sm.DataGet(&ser, 1, 0));
    EXPECT_STREQ("20220131235958.JPEG", sm.m_szPicName);
    // The file holds the picture alone, without the acknowledgement before it or the one after it.
    EXPECT_EQ(Hex(pic), Hex(FileBytes(dir.file("20220131235958.JPEG"))));
    EXPECT_EQ(3000, sm.DataVal(1));
    // The second value is the address of the name carried in an integer, so it has to be cast back
    // before it can be read.
    EXPECT_STREQ("20220131235958.JPEG", reinterpret_cast<const char*>(sm.DataVal(2)));
    EXPECT_EQ(1, sm.m_nPicCount);
    EXPECT_EQ((std::vector<int>{300, 300, 300, 100, 300}), clock.sleeps());
    // At most 1024 bytes a read, until a read gives nothing.
    EXPECT_EQ((std::vector<int>{20, 20, 1024, 1024, 1024, 1024}), ser.readMaxes());
    EXPECT_EQ(2, ser.purges());
}

// As written, a second picture of the same second overwrites the first.
TEST_F(Camera, ASecondPictureOfTheSameSecondTakesTheNextFreeSecond) {
    // The clock stands still, so all three pictures fall on 23:59:58. The second goes to 23:59:59
    // and the third to 00:00:00 on 1 February: the name is moved on as a time, not as a number.
    const Bytes first = Picture(100, 1), second = Picture(120, 2), third = Picture(90, 3);
    for (const Bytes& pic : {first, second, third}) {
        FakeSer ser;
        Willing(ser, pic);
        ASSERT_EQ(1, sm.DataGet(&ser, 1, 0));
    }
    EXPECT_STREQ("20220201000000.JPEG", sm.m_szPicName);
    EXPECT_EQ(Hex(first), Hex(FileBytes(dir.file("20220131235958.JPEG"))));
    EXPECT_EQ(Hex(second), Hex(FileBytes(dir.file("20220131235959.JPEG"))));
    EXPECT_EQ(Hex(third), Hex(FileBytes(dir.file("20220201000000.JPEG"))));
}

// As written, a file that cannot be opened is skipped and the poll succeeds
// with the new name.
TEST_F(Camera, AFileThatCannotBeWrittenFailsAndKeepsTheOldName) {
    // A name from an earlier poll, to show that it is replaced only once the new file is saved.
    strcpy(sm.m_szPicName, "20210101000000.JPEG");
    SMSetCameraDir(dir.file("missing").c_str());
    FakeSer ser;
    // The camera answers every step, so only the missing folder can make this poll fail.
    Willing(ser, Picture(100, 1));
    EXPECT_EQ(0, sm.DataGet(&ser, 1, 0));
    EXPECT_STREQ("20210101000000.JPEG", sm.m_szPicName);
    EXPECT_EQ(0, sm.m_nPicCount);
}

TEST_F(Camera, TheLengthIsJudgedBeforeReading) {
    // The whole length decides how much is read, while the stored value keeps 16 bits: 100000 is
    // 0x186A0 and is kept as 0x86A0, or 34464. The largest length accepted is 204795, which makes
    // 204800 with the five bytes of the acknowledgement. For FF FF FF FF, adding those five in 32
    // bits would give 4, so a check on the sum alone would let it through.
    struct Case {
        const char* name;
        std::string reply;
        unsigned long readLen;  // 0: no read request may go out
        int result;
        int picLen;
    } cases[] = {
        {"100000 keeps its low 16 bits", "76 00 34 00 04 00 01 86 A0", 100000, 1, 0x86A0},
        {"the largest that fits", LengthReply(204795), 204795, 1, 204795 & 0xFFFF},
        // The Part's text reads until the buffer is full and refuses then.
        {"one more than fits", LengthReply(204796), 0, 0, 77},
        {"a length that wraps", "76 00 34 00 04 FF FF FF FF", 0, 0, 77},
        {"length 0", LengthReply(0), 0, 0, 77},
        // The length bytes never came: nothing stale is taken for them.
        {"the head without the length", "76 00 34 00 04", 0, 0, 77},
        {"another head", "76 00 35 00 04 00 00 00 10", 0, 0, 77},
    };
    for (const Case& c : cases) {
        // A refused length must leave the former one in place, so 77 is expected back in those
        // cases.
        sm.m_wPicLen = 77;
        FakeSer ser;
        ser.expect(kTake, kTaken);
        ser.expect(kLength, c.reply);
        if (c.readLen > 0) {
            const Bytes pic = Picture(c.readLen, 5);
            // No acknowledgement follows the picture here, and the poll succeeds all the same.
            ser.expect(ReadRequest(c.readLen), "76 00 32 00 00 " + Hex(pic));
        }
        EXPECT_EQ(c.result, sm.DataGet(&ser, 1, 0)) << c.name;
        EXPECT_EQ(0u, ser.pending()) << c.name;
        // Two writes are the take and length commands; a third would mean that the picture was
        // asked for in spite of a bad length.
        EXPECT_EQ(c.readLen > 0 ? 3u : 2u, ser.writes().size()) << c.name;
        EXPECT_EQ(c.picLen, sm.DataVal(1)) << c.name;
    }
}

TEST_F(Camera, RefusedPictures) {
    // A picture is refused when it is short or does not begin with the acknowledgement and FF D8.
    // In the second case 00 D8 and 98 more bytes make the full 100, so only the start is wrong. A
    // short picture that begins right fails without the long pause.
    struct Case {
        const char* name;
        std::string data;  // what the read request gets
        bool pause;        // the 2 s pause of a reply that does not begin right
    } cases[] = {
        {"one byte short", "76 00 32 00 00 " + Hex(Picture(99, 1)), false},
        {"no JPEG start", "76 00 32 00 00 00 D8 " + Hex(Picture(98, 1)), true},
        {"the acknowledgement alone", "76 00 32 00 00", true},
        {"silence", "", true},
    };
    for (const Case& c : cases) {
        // Hides the fixture's clock, so that the last pause looked at below belongs to this case.
        FakeClock clock;
        FakeSer ser;
        ser.expect(kTake, kTaken);
        ser.expect(kLength, LengthReply(100));
        ser.expect(ReadRequest(100), c.data);
        EXPECT_EQ(0, sm.DataGet(&ser, 1, 0)) << c.name;
        EXPECT_EQ(c.pause, clock.sleeps().back() == 2000) << c.name;
        EXPECT_EQ(0, sm.m_nPicCount) << c.name;
    }
    struct stat st;
    // The folder is there, so the empty text below means that no picture was saved, not that the
    // folder is missing.
    EXPECT_EQ(0, stat(dir.path().c_str(), &st));
    EXPECT_EQ("", FileBytes(dir.file("20220131235958.JPEG")));
}

// Silence, a reply one byte short and a fifth byte of 01 each end the poll after the first
// command; the length is not asked for.
TEST_F(Camera, TakeStepFailures) {
    for (const std::string& reply : {std::string(""), std::string("76 00 36 00"),
                                     std::string("76 00 36 00 01")}) {
        FakeSer ser;
        ser.expect(kTake, reply);
        EXPECT_EQ(0, sm.DataGet(&ser, 1, 0)) << reply;
        EXPECT_EQ(1u, ser.writes().size()) << reply;
    }
    FakeSer shortWrite;
    // A command that is not written in full fails the poll as well.
    shortWrite.failWrite(kTake, 3);
    EXPECT_EQ(0, sm.DataGet(&shortWrite, 1, 0));
    EXPECT_EQ(0, sm.DataGet(nullptr, 1, 0));
}

TEST_F(Camera, SetUp) {
    const std::string reset = "56 00 26 00", resume = "56 00 36 01 03";
    const std::string compression = "56 00 31 05 01 01 12 04 80";
    const std::string size = "56 00 31 05 04 01 00 19 11";
    const std::string written = "76 00 31 00 00";
    // Set-up runs reset, resume, compression and size in this order. Silence after a reset repeats
    // it, up to three times, and a refused size is also tried three times. Silence after resume
    // ends the set-up at once. The text "...Init end" makes the driver send resume again, while
    // "Init end" with its line end lets it go on.
    struct Case {
        const char* name;
        std::vector<feeders::Exchange> script;
        int result;
        int readZeroLines;
    } cases[] = {
        {"every step answered", {{reset, "76 00 26 00"}, {resume, "76 00 36 00 00"},
                                 {compression, written}, {size, written}}, 1, 0},
        {"resume answered with the start-up text's end",
         {{reset, "76 00 26 00 55"}, {resume, Hex(std::string("...Init end"))}, {resume,
          Hex(std::string("Init end\r\n"))}, {compression, written}, {size, written}}, 1, 0},
        {"reset silent three times", {{reset, ""}, {reset, ""}, {reset, ""}}, 0, 3},
        {"reset silent twice", {{reset, ""}, {reset, ""}, {reset, "76 00 26 00"},
                                {resume, "76 00 36 00 00"}, {compression, written},
                                {size, written}}, 1, 2},
        {"resume silent", {{reset, "76 00 26 00"}, {resume, ""}}, 0, 0},
        {"image size refused three times", {{reset, "76 00 26 00"}, {resume, "76 00 36 00 00"},
                                            {compression, written}, {size, "76 00 31 00 01"},
                                            {size, "76 00 31 00 01"}, {size, "76 00 31 00 01"}},
         0, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        FakeSer ser;
        for (const auto& e : c.script) ser.expect(e.first, e.second);
        EXPECT_EQ(c.result, sm.DoFunc(&ser, 1, 0, nullptr, 0)) << c.name;
        // Nothing may be left in the script, so a step left out is noticed even when the result is
        // right.
        EXPECT_EQ(0u, ser.pending()) << c.name;
        const std::string out = testing::internal::GetCapturedStdout();
        size_t n = 0;
        // Counts the line printed for each silent reset: three silent ones give 3, and two
        // followed by an answer give 2.
        for (size_t at = out.find("SMCamera DoFunc 26 read 0\r\n"); at != std::string::npos;
             at = out.find("SMCamera DoFunc 26 read 0\r\n", at + 1))
            n++;
        EXPECT_EQ(static_cast<size_t>(c.readZeroLines), n) << c.name << out;
    }
    // The item is changed without another DoItem and the driver follows it, so it reads the item
    // through the pointer it was given, and the item must live as long as it is used. With Mode 0
    // set-up succeeds without sending anything.
    item.Mode = 0;
    FakeSer quiet;
    EXPECT_EQ(1, sm.DoFunc(&quiet, 1, 0, nullptr, 0));
    EXPECT_TRUE(quiet.writes().empty());
}

TEST(CameraChkVal, FourDigits) {
    // Only the first four characters count, and the number must be above 2000 and not above max:
    // "30001" is read as 3000 and passes, while "2000" and "3001" fail. Text without digits and
    // empty text give 0.
    struct Case {
        const char* text;
        int max, result;
    } cases[] = {{"2001", 3000, 1}, {"2000", 3000, 0}, {"3000x", 3000, 1}, {"30001", 3000, 1},
                 {"3001", 3000, 0}, {"abc", 3000, 0}, {"", 3000, 0}};
    for (const Case& c : cases) {
        // ChkVal gets a writable copy; &text[0] is valid for the empty string too, where it points
        // at the closing zero.
        std::string text = c.text;
        EXPECT_EQ(c.result, ChkVal(&text[0], c.max)) << c.text;
    }
}

// Device 41 of type 0xC00, which is 3072 in the type table. Neither folder nor clock is set, since
// this test stores rows and takes no picture.
class CameraDb : public feeders::DriverDb<CSMCamera> {
protected:
    CameraDb() : DriverDb(41, 0xC00) {}
};

TEST_F(CameraDb, RowsStatusTextAndHistory) {
    EXPECT_EQ(feeders::GbkRows({{"3072", "3072", "相机 VEK-CAM", "485接口..."}}),
              fx.dbRows("select * from tbSMType"));
    EXPECT_EQ(0, fx.dbInt("select count(*) from tbSMDef"));
    EXPECT_EQ(1, sm.RegDb(fx.db(), 1));  // no definitions: NeedDef's answer

    // The name is put in directly, as the store needs only that and no poll.
    strcpy(sm.m_szPicName, "20220131235958.JPEG");
    int almBits[1] = {0};
    // As written the host's call (with a history database) updates a row
    // of the history, which has none, and the current row stays.
    EXPECT_EQ(1, sm.DataUpd(0, almBits, nullptr, -1, fx.his()));
    EXPECT_EQ("0|20220131235958.JPEG", Row("State,FileName", "tbCamera"));
    EXPECT_EQ("41|0|20220131235958.JPEG", LastHis("SID,State,FileName", "tbCamera"));
    EXPECT_EQ(Hex(Gbk("文件名：20220131235958.JPEG")), Hex(Brief()));

    // Without an alarm word there is no data: State becomes 2 and the stored name is empty, but
    // the status text keeps the last picture's name. The history gets a second row and the first
    // one stays.
    EXPECT_EQ(1, sm.DataUpd(0, nullptr, nullptr, -1, fx.his()));
    EXPECT_EQ("2|", Row("State,FileName", "tbCamera"));
    EXPECT_EQ("41|2|", LastHis("SID,State,FileName", "tbCamera"));
    EXPECT_EQ(Hex(Gbk("文件名：20220131235958.JPEG")), Hex(Brief()));
    EXPECT_EQ(0, sm.DataVal(1));
    EXPECT_EQ(2, fx.hisInt("select count(*) from tbCamera"));
}
