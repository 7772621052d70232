// Loading libvekser.so as the gateway does and releasing every channel.
#include <gtest/gtest.h>

#include <string>

#include "vektest.h"

namespace {

TEST(SerPluginLoad, ExportsBothEntryPoints) {
    std::string out = vektest::DefinedSymbols(vektest::BinDir() + "/libvekser.so");
    EXPECT_NE(std::string::npos, out.find(" T GetSerManager\n")) << out;
    EXPECT_NE(std::string::npos, out.find(" T FreeSerManager\n")) << out;
}

TEST(SerPluginLoad, FreeSerManagerClosesEveryChannel) {
    vektest::TempDir dir;
    vektest::Pty panel, airc;
    vektest::ScopedEnv map("VEKSER_MAP", panel.mapEntry("ttySP4") + ";" + airc.mapEntry("ttyUSB2") +
                                             ";VEKI1=file:" + dir.file("dio"));
    vektest::SerPlugin plugin;
    EXPECT_EQ(plugin.manager(), plugin.getEntry()());
    ASSERT_NE(nullptr, plugin.open("ttySP4:9600,n,8,1"));
    ASSERT_NE(nullptr, plugin.open("ttyUSB2:4800,n,8,1"));
    ASSERT_NE(nullptr, plugin.open("VEKI1:", SER_TYPE_DIO));
    // The kit holds one descriptor of each slave itself.
    EXPECT_EQ(2, vektest::OpenDescriptorsOf(panel.slavePath()));
    EXPECT_EQ(2, vektest::OpenDescriptorsOf(airc.slavePath()));
    EXPECT_EQ(1, vektest::OpenDescriptorsOf(dir.file("dio")));

    plugin.release();
    EXPECT_EQ(1, vektest::OpenDescriptorsOf(panel.slavePath()));
    EXPECT_EQ(1, vektest::OpenDescriptorsOf(airc.slavePath()));
    EXPECT_EQ(0, vektest::OpenDescriptorsOf(dir.file("dio")));
    plugin.freeEntry()();  // a second release finds nothing to free

    // A manager made after the release works.
    ISerManager* again = plugin.getEntry()();
    ASSERT_NE(nullptr, again);
    ISerBase* ser = again->CreateSer("ttySP4:9600,n,8,1", 0);
    ASSERT_NE(nullptr, ser);
    EXPECT_NE(0, ser->Open(0));
    plugin.freeEntry()();
}

}  // namespace
