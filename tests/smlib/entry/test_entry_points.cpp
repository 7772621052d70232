// A host's view of the built library: dlopen, the five entry points by name,
// the frame routines it exports and the character-set functions it takes
// from the host.
#include <gtest/gtest.h>

#include <string>

#include "ISMBase.h"
#include "ISMManager.h"
#include "vektest.h"

namespace {

class Plugin : public ::testing::Test {
protected:
    Plugin() : lib(vektest::BinDir() + "/libveksm.so") {}
    // A fatal failure in SetUp keeps the test body from running, so no entry point is looked up in
    // a library that did not load.
    void SetUp() override { ASSERT_TRUE(lib.ok()) << lib.error(); }
    // The check for null is not fatal and the null pointer is still returned, so a test that calls
    // through the result more than once asserts it first.
    template <typename T>
    T Entry(const char* name) {
        void* p = lib.symbol(name);
        EXPECT_NE(nullptr, p) << name;
        return reinterpret_cast<T>(p);
    }

    vektest::Library lib;
};

}  // namespace

TEST_F(Plugin, IdentifiesItself) {
    EXPECT_EQ(0, Entry<PFN_DllType>("DllType")());
    EXPECT_STREQ("libveksm.so for Supervison Module", Entry<PFN_DllNote>("DllNote")());
    EXPECT_EQ(1, Entry<PFN_DllVersion>("DllVersion")());
}

TEST_F(Plugin, ManagerLifecycle) {
    auto get = Entry<PFN_GetSMManager>("GetSMManager");
    auto release = Entry<PFN_FreeSMManager>("FreeSMManager");
    ASSERT_TRUE(get && release);
    ISMManager* m = get(nullptr);
    ASSERT_NE(nullptr, m);
    // A second request before the release must hand out the same manager, not a new one.
    EXPECT_EQ(m, get(nullptr));
    ISMBase* sm = m->GetSM(0x501);
    ASSERT_NE(nullptr, sm);
    EXPECT_EQ(0x500, sm->GetType());
    EXPECT_STREQ("VEK-TH485", sm->GetNote());
    EXPECT_EQ(4, sm->DataSize());
    release();
    release();  // harmless

    // Releasing must leave the library able to build a working manager again.
    ISMManager* again = get(nullptr);
    ASSERT_NE(nullptr, again);
    EXPECT_NE(nullptr, again->GetSM(0x500));
    release();
}

TEST_F(Plugin, ExportsTheFrameRoutines) {
    typedef unsigned short (*Crc16)(const unsigned char*, unsigned char);
    // The mangled name encodes the parameter types, so changing the signature of crc16 breaks this
    // lookup even when its callers still compile.
    auto crc16 = Entry<Crc16>("_ZN10CBufHelper5crc16EPKhh");
    ASSERT_NE(nullptr, crc16);
    EXPECT_EQ(0x4B37, crc16(reinterpret_cast<const unsigned char*>("123456789"), 9));
}

TEST_F(Plugin, ConvertsTextThroughTheHostsIconv) {
    typedef int (*ConvCode)(const char*, const char*, char*, const char*);
    auto conv = Entry<ConvCode>("_ZN10CBufHelper9conv_codeEPKcS1_PcS1_");
    ASSERT_NE(nullptr, conv);
    const std::string gbk = vektest::Gbk("温度");
    char out[32] = {};
    // The length comes from the return value because UCS-2 output may hold zero bytes: two
    // characters of two bytes give 4.
    ASSERT_EQ(4, conv("UCS-2", "GBK", out, gbk.c_str()));
    EXPECT_EQ("6E 29 5E A6", vektest::Hex(out, 4));  // big-endian, as GNU libiconv
}
