// End to end with real processes: mbsim plays the four leak controllers,
// sersim the camera, the card reader and the networked controller, each on
// a pty of its own; smhost polls them with the shipped device lists through
// the real plug-ins into SQLite files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <jpeglib.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "child.h"
#include "vektest.h"

using vektest::Gbk;
using vektest::Hex;

namespace {

// The upper limit for every wait in these tests. The conditions depend on several processes, so
// the tests wait for a result to appear instead of sleeping for a fixed time.
const int kWaitMs = 60000;

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A real baseline JPEG of w x h pixels, a few bursts long.
std::string Jpeg(int w, int h) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The library's standard error handler ends the process on a fatal error, so no return codes
    // are checked below.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null pointer and size 0 make jpeg_mem_dest allocate the buffer itself. It then belongs to
    // the caller, hence the free at the end, after the bytes were copied to the string.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    // The colour space must be set before jpeg_set_defaults, which derives its settings from it.
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    // jpeg_write_scanlines moves next_scanline on, and that is what ends the loop.
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < w; x++) {
            row[3 * x] = static_cast<unsigned char>(x * 255 / w);
            row[3 * x + 1] = static_cast<unsigned char>(c.next_scanline * 255 / h);
            // The first two channels are smooth ramps that stay below 255. This one wraps round
            // every few dozen pixels and so compresses less well, which helps the picture to the
            // size the camera test asks for.
            row[3 * x + 2] = static_cast<unsigned char>((x * 7 + c.next_scanline * 13) & 0xFF);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::string out(reinterpret_cast<char*>(mem), size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

class SerialRoom : public ::testing::Test {
protected:
    // Runs after a failed assertion as well, so no process is left behind. The host goes first,
    // while the lines it reads from are still there.
    void TearDown() override {
        if (host) host->stop(SIGKILL, kWaitMs);
        for (auto& s : sims) s->stop(SIGTERM, kWaitMs);
    }
    void StartSim(const std::string& program, const std::string& link,
                  std::vector<std::string> args) {
        args.insert(args.end(), {"--link", dir.file(link)});
        sims.emplace_back(new Child(program, args, dir.file(link + ".out")));
        // The link shows that the simulator's pty is ready, so the host started afterwards finds
        // its ports. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(WaitFor([&] { return access(dir.file(link).c_str(), F_OK) == 0; }, kWaitMs))
            << sims.back()->output();
    }
    // The map gives each port name of the device list the link that stands for it, as name=path,
    // with semicolons between the entries.
    void StartHost(const std::string& list, const std::string& map) {
        host.reset(new Child("smhost",
                             {"-l", std::string(VEK_HOST_EXAMPLES) + "/" + list, "-d", db, "-H",
                              his, "-i", "100", "-c", dir.file("host.ctl")},
                             dir.file("host.out"),
                             {"VEKSER_MAP=" + map, "VEK_CAMERA_DIR=" + dir.file("images")}));
    }
    // A line to a control FIFO, once its program has made it.
    void Command(const std::string& fifo, const std::string& line) {
        struct stat st;
        // Writing before the FIFO exists would create an ordinary file under its name, and the
        // command would never arrive. The type is checked for the same reason.
        ASSERT_TRUE(WaitFor([&] {
            return stat(dir.file(fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
        }, kWaitMs));
        std::ofstream(dir.file(fifo)) << line << "\n";
    }
    long long Int(const std::string& file, const std::string& sql) {
        // A missing file, or a query that fails because the table is not there yet, gives -100. No
        // test expects that number, so a waiting condition just stays false and is tried again.
        if (access(file.c_str(), F_OK) != 0) return -100;
        try {
            return vektest::RawInt(file, sql);
        } catch (const std::exception&) {
            return -100;
        }
    }
    // Expects exactly one row. Any other count gives a text such as "<0 rows>", which matches no
    // expected value and shows up in the failure message. Unlike Int it does not catch exceptions.
    std::string Row(const std::string& sql) {
        const vektest::Rows rows = vektest::RawRows(db, sql);
        if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows>";
        std::string s;
        for (size_t i = 0; i < rows[0].size(); i++) s += (i ? "|" : "") + rows[0][i];
        return s;
    }
    std::string Brief(int sid) {
        return vektest::RawStr(db, "select Brief from tbSMBrief where SID=" + std::to_string(sid));
    }

    // Stands first because db and his are built from it, and because members are destroyed in
    // reverse order, so the child objects go before the directory.
    vektest::TempDir dir;
    const std::string db = dir.file("dbDat0.db3");
    const std::string his = dir.file("dbHis0.db3");
    std::vector<std::unique_ptr<Child>> sims;
    std::unique_ptr<Child> host;
};

}  // namespace

TEST_F(SerialRoom, LeakMapsReachTbLeak) {
    StartSim("mbsim", "ttyUSB0",
             {"--image", std::string(VEK_SIM_IMAGES) + "/leak.img", "--control", dir.file("sim.ctl")});
    StartHost("leak.lst", "ttyUSB0=" + dir.file("ttyUSB0"));
    // The live rows are compared only once the history shows that polls have been stored.
    ASSERT_TRUE(WaitFor([&] { return Int(his, "select count(*) from tbLeak") >= 8; }, kWaitMs))
        << host->output();
    const char* const cols = "Kind,Status,LineRB,LineYG,Locate,Lmd,Cable";
    auto row = [&](int sid) {
        return Row(std::string("select ") + cols + " from tbLeak where SID=" + std::to_string(sid));
    };
    EXPECT_EQ("1|1|0|0|120|77|500", row(31));
    // The cable length 300 was programmed at the first poll and read back.
    EXPECT_EQ("1|1|0|0|130|5|390", row(32));
    EXPECT_EQ("0|1|0|0|0|2|0", row(33));
    EXPECT_EQ("1|1|0|0|65|0|390", row(34));
    // The position in the text is Locate divided by 13: 120 gives 9.2, 130 gives 10.0 and 65 gives
    // 5.0. Device 33 has Locate 0, and its text leaves the position out.
    EXPECT_EQ(Hex(Gbk("漏水状态:泄漏 泄漏位置:9.2米 (报警)")), Hex(Brief(31)));
    EXPECT_EQ(Hex(Gbk("漏水状态:泄漏 泄漏位置:10.0米 (报警)")), Hex(Brief(32)));
    EXPECT_EQ(Hex(Gbk("漏水状态:泄漏 (报警)")), Hex(Brief(33)));
    EXPECT_EQ(Hex(Gbk("漏水状态:泄漏 泄漏位置:5.0米 (报警)")), Hex(Brief(34)));
    // 300 is 0x012C, printed here as its high and low byte. The 390 in the Cable column of device
    // 32 is 1.3 times that length.
    EXPECT_NE(std::string::npos, host->output().find("SMLeak len:300 0x01 2c"));

    // Once its controller stops answering, the live row of device 31 is zeroed and gets State 2.
    // The card drivers differ here: they keep their last record.
    Command("sim.ctl", "fault 7 silent");
    ASSERT_TRUE(WaitFor([&] { return row(31) == "0|0|0|0|0|0|0"; }, kWaitMs)) << host->output();
    EXPECT_EQ("2", vektest::RawStr(db, "select State from tbLeak where SID=31"));
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
}

TEST_F(SerialRoom, CameraCardReaderAndController) {
    // The directory is made before the host starts, since the host is given it as the place for
    // its pictures.
    ASSERT_EQ(0, mkdir(dir.file("images").c_str(), 0755));
    const std::string picture = Jpeg(320, 240);
    // With bursts of 700, more than 5000 bytes take at least eight of them, so a reader that
    // stopped at the first pause would save a torn file.
    ASSERT_GT(picture.size(), 5000u);
    std::ofstream(dir.file("pic.jpg"), std::ios::binary) << picture;
    std::ofstream(dir.file("camera.set")) << "picture " << dir.file("pic.jpg")
                                          << "\nburst 700\nburstms 30\n";
    StartSim("sersim", "ttyUSB1",
             {"--personality", "camera", "--load", dir.file("camera.set"), "--log", dir.file("camera.log")});
    // The same record as Good() in test_card.cpp, this time sent by a simulator.
    std::ofstream(dir.file("card.set")) << "rec 5\ncard 712345\nst 1\ndate 2022-01-01\n"
                                           "time 11:32:58\ndoor 2\n";
    StartSim("sersim", "ttyUSB2",
             {"--personality", "card", "--load", dir.file("card.set"), "--control", dir.file("card.ctl")});
    std::ofstream(dir.file("ctl.set")) << "serial 223000123\nrec 7\ncard 3456789\n"
                                          "date 2022-01-31\ntime 23:59:58\n";
    StartSim("sersim", "ttyUSB3", {"--personality", "controller", "--load", dir.file("ctl.set")});

    // A history that has grown past 1500 records.
    vektest::RawExec(his,
                     "create table tbCardLog(DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,"
                     "Port INTEGER,Addr INTEGER,DateUpd DATETIME,State INTEGER,SnapID INTEGER,"
                     "Rec INTEGER,Card INTEGER,Door INTEGER,St INTEGER,LogDate DATETIME,"
                     "LogImg VARCHAR(128))");
    // One row above the limit, written before the host starts so that its first logged record sets
    // off the trim. The 'old' texts mark these rows for the checks below.
    std::string rows;
    for (int i = 0; i < 1501; i++)
        rows += std::string(i ? "," : "") + "(51,'2021-06-01 00:00:00',0,0," + std::to_string(i) +
                ",0,0,0,'old" + std::to_string(i) + "')";
    vektest::RawExec(his, "insert into tbCardLog(SID,DateUpd,State,SnapID,Rec,Card,Door,St,LogDate) values" + rows);

    StartHost("serial.lst", "ttyUSB1=" + dir.file("ttyUSB1") + ";ttyUSB2=" + dir.file("ttyUSB2") +
                                ";ttyUSB3=" + dir.file("ttyUSB3"));
    // Sent now, but its result is looked for only near the end, in the host's output.
    Command("host.ctl", "do 41 1");

    // A picture served in bursts is saved whole.
    std::string saved;
    ASSERT_TRUE(WaitFor([&] {
        DIR* d = opendir(dir.file("images").c_str());
        // Names that begin with a dot are passed over, which covers the two directory entries that
        // are always there. If the directory cannot be opened, the loop ends at once.
        while (struct dirent* e = d != nullptr ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') saved = e->d_name;
        if (d != nullptr) closedir(d);
        return !saved.empty();
    }, kWaitMs)) << host->output();
    // A file is visible in its directory as soon as it is created. The bytes are therefore
    // compared only after tbCamera names the file.
    ASSERT_TRUE(WaitFor([&] { return Row("select FileName from tbCamera") == saved; }, kWaitMs))
        << host->output();
    EXPECT_EQ(Hex(picture), Hex(Slurp(dir.file("images/" + saved))));
    // Needs jpeginfo on the machine; its exit code says whether the file decodes.
    EXPECT_EQ(0, system(("jpeginfo -c " + dir.file("images/" + saved) + " >/dev/null").c_str()));
    EXPECT_EQ(19u, saved.size());
    // The card record: logged once, the history trimmed to the newest 1000.
    ASSERT_TRUE(WaitFor([&] {
        return Int(his, "select count(*) from tbCardLog where LogDate='2022-01-01 11:32:58'") == 1;
    }, kWaitMs)) << host->output();
    // 1501 rows were cut to 1000, Rec 501 to 1500, before the new record was added, as in the trim
    // test of test_card.cpp.
    EXPECT_EQ(1001, Int(his, "select count(*) from tbCardLog where SID=51"));
    EXPECT_EQ(501, Int(his, "select min(Rec) from tbCardLog where LogDate like 'old%'"));
    EXPECT_EQ("5|712345|2|1|2022-01-01 11:32:58",
              Row("select Rec,Card,Door,St,LogDate from tbCardLog where SID=51"));
    // The time first: a poll between the two sees no new number.
    Command("card.ctl", "set time 11:33:00\nset rec 6");
    // 1002 also shows that no second trim took place, as the history is now well below 1500.
    ASSERT_TRUE(WaitFor([&] { return Int(his, "select count(*) from tbCardLog where SID=51") == 1002; },
                        kWaitMs)) << host->output();

    // The controller's record, its BCD time as the date text.
    ASSERT_TRUE(WaitFor([&] {
        return Int(his, "select count(*) from tbCardLog where SID=61 and LogDate='2022-01-31 23:59:58'") == 1;
    }, kWaitMs)) << host->output();
    EXPECT_EQ("7|3456789|2022-01-31 23:59:58", Row("select Rec,Card,LogDate from tbCardLog where SID=61"));

    // A garbled card reply fails the poll and stores nothing of it.
    Command("card.ctl", "fault garbled");
    ASSERT_TRUE(WaitFor([&] { return Row("select State from tbCardLog where SID=51") == "2"; },
                        kWaitMs)) << host->output();
    // The row holds record 6 from the last good poll, so the garbled reply changed its State and
    // nothing else.
    EXPECT_EQ("6|712345", Row("select Rec,Card from tbCardLog where SID=51"));
    // The host's command set the camera up between two turns.
    ASSERT_TRUE(WaitFor([&] {
        return host->output().find("[smhost] do sid=41 cmd=1: 1") != std::string::npos;
    }, kWaitMs)) << host->output();
    const std::string log = Slurp(dir.file("camera.log"));
    EXPECT_NE(std::string::npos, log.find("rx 56 00 26 00\n"));
    EXPECT_NE(std::string::npos, log.find("rx 56 00 31 05 04 01 00 19 11\n"));
    // No line break is asked for here, unlike in the two checks above, so the logged line may go
    // on after these bytes.
    EXPECT_NE(std::string::npos, log.find("rx 56 00 32 0C 00 0A 00 00 00 00"));

    // On SIGINT the host has to end by itself with exit code 0.
    EXPECT_EQ(0, host->stop(SIGINT, kWaitMs)) << host->output();
}
