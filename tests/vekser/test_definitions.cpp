// Definition texts and where their names lead: refused definitions, the
// channel map in the environment, in ./vekser.conf, and /dev.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "vektest.h"

namespace {

int Lines(const std::string& out) {
    // Counts line ends, so text after the last newline is not counted: "a\nb" gives 1.
    int n = 0;
    for (char c : out) n += c == '\n';
    return n;
}

TEST(SerDefinition, MalformedOrUnsupportedGivesNullAndOneLineWhy) {
    // Each entry breaks one part of "name:speed,parity,data,stop": fields missing or left over, a
    // name that is empty or has a slash or space, a speed that is unsupported or no usable number,
    // then parity, data bits and stop bits. "08" is refused although its value is 8, so the text
    // must match exactly.
    const char* bad[] = {
        "ttySP4",              "ttySP4:",            "ttySP4:9600",         "ttySP4:9600,n,8",
        "ttySP4:9600,n,8,1,",  "ttySP4:9600,n,8,1,1", ":9600,n,8,1",        "../../etc/x:9600,n,8,1",
        "tty/SP4:9600,n,8,1",  "tty SP4:9600,n,8,1", "ttySP4:9601,n,8,1",   "ttySP4:0,n,8,1",
        "ttySP4:-9600,n,8,1",  "ttySP4:abc,n,8,1",   "ttySP4:99999999999,n,8,1",
        "ttySP4:9600,x,8,1",   "ttySP4:9600,nn,8,1", "ttySP4:9600,,8,1",    "ttySP4:9600,m,8,1",
        "ttySP4:9600,n,9,1",   "ttySP4:9600,n,4,1",  "ttySP4:9600,n,08,1",  "ttySP4:9600,n,8,0",
        "ttySP4:9600,n,8,3",   "ttySP4:9600,n,8,1.5", " ttySP4:9600,n,8,1",
    };
    vektest::SerPlugin plugin;
    for (const char* def : bad) {
        SCOPED_TRACE(def);
        // Covers just the CreateSer call; the capture ends before the checks so that their failure
        // messages still reach the output.
        testing::internal::CaptureStdout();
        ISerBase* ser = plugin.manager()->CreateSer(def, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(nullptr, ser);
        EXPECT_EQ(1, Lines(out)) << out;
        // The message must quote the definition as it was given.
        EXPECT_NE(std::string::npos, out.find(def)) << out;
    }
}

TEST(SerDefinition, NullDefinitionAndUnknownTypeGiveNull) {
    vektest::SerPlugin plugin;
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, plugin.manager()->CreateSer(nullptr, 0));
    EXPECT_EQ(nullptr, plugin.manager()->CreateSer(nullptr, SER_TYPE_DIO));
    // The definition is well formed, so the type alone is the reason for this refusal.
    EXPECT_EQ(nullptr, plugin.manager()->CreateSer("ttySP4:9600,n,8,1", 0x400000));
    // One capture spans the three calls, one line for each.
    EXPECT_EQ(3, Lines(testing::internal::GetCapturedStdout()));
}

TEST(SerDefinition, ChannelKeepsItsDefinitionAndType) {
    vektest::SerPlugin plugin;
    // Creating a channel does not touch the device, so no ttyUSB2 has to exist here.
    ISerBase* line = plugin.manager()->CreateSer("ttyUSB2:4800,n,8,1", 0);
    ISerBase* dio = plugin.manager()->CreateSer("VEKI1:", SER_TYPE_DIO);
    ASSERT_TRUE(line && dio);
    EXPECT_STREQ("ttyUSB2:4800,n,8,1", line->GetDef());
    EXPECT_EQ(0, line->GetType());
    EXPECT_STREQ("VEKI1:", dio->GetDef());
    EXPECT_EQ(SER_TYPE_DIO, dio->GetType());
}

// Runs in a temp dir of its own so ./vekser.conf is the test's.
class ChannelMap : public ::testing::Test {
protected:

    // CreateSer + Open of "NAME:9600,n,8,1"; Open's result, its line in *out.
    int OpenResult(const std::string& name, std::string* out = nullptr) {
        ISerBase* ser = plugin.manager()->CreateSer((name + ":9600,n,8,1").c_str(), 0);
        // -1 keeps a refused definition apart from 0, a channel that was created but did not open.
        if (!ser) return -1;
        testing::internal::CaptureStdout();
        int ok = ser->Open(0);
        std::string printed = testing::internal::GetCapturedStdout();
        if (out) *out = printed;
        // Checked on each use of this helper: IsOpen must agree with what Open returned.
        EXPECT_EQ(ok != 0, ser->IsOpen() != 0);
        return ok;
    }

    vektest::TempDir dir;
    // Declared after dir, so the process leaves the directory before it is deleted.
    vektest::ScopedCwd cwd{dir.path()};
    vektest::Pty pty;
    // Hides a map set in the caller's shell. Tests put their own ScopedEnv on top, which ends
    // before this one does.
    vektest::ScopedEnv noMap{"VEKSER_MAP"};
    vektest::SerPlugin plugin;
};

TEST_F(ChannelMap, EnvironmentEntryLeadsToTheDevice) {
    // Entries are separated by semicolons, and the space after the first is tolerated. ttySP4
    // stands second, so the search has to go past an entry that does not match. The plug-in is
    // already loaded, so the map cannot have been read at load time.
    vektest::ScopedEnv map("VEKSER_MAP", "ttyUSB2=" + dir.file("none") + "; " + pty.mapEntry("ttySP4") +
                                             ";VEKI1=file:" + dir.file("dio"));
    EXPECT_EQ(1, OpenResult("ttySP4"));
    EXPECT_EQ(0, OpenResult("ttyUSB2"));
}

TEST_F(ChannelMap, ConfFileServesWhenTheEnvironmentDoesNotNameTheChannel) {
    // Comment, blank line and spaces around an entry are all to be skipped.
    std::ofstream("vekser.conf") << "# room channels\n\n  " << pty.mapEntry("ttySP4") << "  \nttyUSB2="
                                 << dir.file("none") << "\n";
    EXPECT_EQ(1, OpenResult("ttySP4"));
    // The variable now exists but names another channel, so the fallback to the file is decided
    // per name, not by whether the variable is set.
    vektest::ScopedEnv map("VEKSER_MAP", "ttyUSB2=/nowhere");
    EXPECT_EQ(1, OpenResult("ttySP4"));
}

TEST_F(ChannelMap, EnvironmentWinsOverTheConfFile) {
    std::ofstream("vekser.conf") << pty.mapEntry("ttySP4") << "\n";
    vektest::ScopedEnv map("VEKSER_MAP", "ttySP4=" + dir.file("none"));
    std::string out;
    EXPECT_EQ(0, OpenResult("ttySP4", &out));
    // The path in the message shows that the environment's target was tried; the file's entry
    // would have opened.
    EXPECT_NE(std::string::npos, out.find(dir.file("none"))) << out;
}

TEST_F(ChannelMap, UnmappedNameIsLookedUpInDev) {
    // /dev/null exists but is no serial line; the refusal names the path.
    std::string out;
    EXPECT_EQ(0, OpenResult("null", &out));
    EXPECT_NE(std::string::npos, out.find("/dev/null")) << out;
    EXPECT_EQ(1, Lines(out));
}

TEST_F(ChannelMap, MissingDeviceIsAChannelThatDoesNotOpen) {
    vektest::ScopedEnv map("VEKSER_MAP", "ttySP4=" + dir.file("gone"));
    ISerBase* ser = plugin.manager()->CreateSer("ttySP4:9600,n,8,1", 0);
    // A missing device is not a definition error: creation succeeds and the failure comes from
    // Open. The caller then holds an object whose calls below must all fail cleanly.
    ASSERT_NE(nullptr, ser);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ser->Open(0));
    EXPECT_EQ(1, Lines(testing::internal::GetCapturedStdout()));
    EXPECT_EQ(0, ser->IsOpen());
    EXPECT_EQ(-1, ser->GetFd());
    unsigned char buf[8] = {0};
    EXPECT_LT(ser->Write(buf, 8), 0);
    EXPECT_LE(ser->Read(buf, 8, 10), 0);
    EXPECT_LT(ser->WriteStr("x"), 0);
}

TEST_F(ChannelMap, FileTargetIsNoSerialLine) {
    // The file exists, so Open refuses it for its kind and not because it is missing.
    std::ofstream("plain") << "data";
    vektest::ScopedEnv map("VEKSER_MAP", "ttySP4=file:" + dir.file("plain"));
    EXPECT_EQ(0, OpenResult("ttySP4"));
}

}  // namespace
