// Writes to a GOOSE control block of the gateway's model shape, whose
// "gse01" names the data set "events" that the model does not hold.
#include "server_fixture.h"

#include <gtest/gtest.h>

using namespace vektest;

namespace {

// What write() returns: -1 for an accepted write, otherwise the MMS DataAccessError number.
constexpr int kSuccess = -1;
constexpr int kObjectAccessDenied = 3;
constexpr int kTypeInconsistent = 7;
constexpr int kObjectAttributeInconsistent = 8;
constexpr int kObjectValueInvalid = 11;

const std::string kBlock = "LLN0$GO$gse01$";

// GoogleTest builds a new fixture for each test, so a data set or name written in one test is not
// seen by the next. client_ is made from server_ and must stay declared after it; it is then also
// destroyed first.
class GoCB : public ::testing::Test {
protected:
    MmsValuePtr read(const std::string& attribute)
    {
        MmsReadResult r = client_->read(kDomain, kBlock + attribute);
        EXPECT_TRUE(r.value) << attribute << " failed with " << r.failure;
        // The stand-by boolean lets callers dereference the result after a failed read, which has
        // already been recorded as a test failure.
        return r.value ? std::move(r.value) : MmsValue::newBoolean(false);
    }
    int write(const std::string& attribute, const MmsValue& v)
    {
        return client_->write(kDomain, kBlock + attribute, v);
    }

    RunningServer server_;
    std::unique_ptr<MmsTestClient> client_ = server_.associate();
};

// NdsCom is true from the start because the named data set is missing, and the same lack makes
// enabling fail with an error about the block's state, not about the written value.
TEST_F(GoCB, EnablingWithoutItsDataSetIsRefusedAndItNeedsCommissioning)
{
    EXPECT_EQ(read("DatSet")->text(), "ANIEDMONT/LLN0$events");
    EXPECT_TRUE(read("NdsCom")->getBoolean());
    EXPECT_EQ(write("GoEna", *MmsValue::newBoolean(true)), kObjectAttributeInconsistent);
    EXPECT_FALSE(read("GoEna")->getBoolean());
    // Disabling what is not enabled is no error.
    EXPECT_EQ(write("GoEna", *MmsValue::newBoolean(false)), kSuccess);
}

// Each attribute is read before and after its write, as an error answer alone would not show that
// the old value was kept.
TEST_F(GoCB, ConfigurationAttributesAreReadOnly)
{
    struct Case {
        const char* attribute;
        MmsValuePtr value;
    };
    const uint8_t mac[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x09};
    Case cases[] = {
        {"ConfRev", MmsValue::newUnsigned(9)},         {"NdsCom", MmsValue::newBoolean(false)},
        {"MinTime", MmsValue::newUnsigned(10)},        {"MaxTime", MmsValue::newUnsigned(20)},
        {"FixedOffs", MmsValue::newBoolean(true)},     {"DstAddress$APPID", MmsValue::newUnsigned(1)},
        {"DstAddress$Addr", MmsValue::newOctetString(mac, 6)},
        {"DstAddress$PRIORITY", MmsValue::newUnsigned(1)},
    };
    for (Case& c : cases) {
        const MmsValuePtr before = read(c.attribute);
        EXPECT_EQ(write(c.attribute, *c.value), kObjectAccessDenied) << c.attribute;
        EXPECT_TRUE(read(c.attribute)->equals(*before)) << c.attribute;
    }
    EXPECT_EQ(read("MinTime")->getUnsigned(), 200u);
    EXPECT_EQ(read("MaxTime")->getUnsigned(), 3000u);
}

TEST_F(GoCB, WritesOfTheWrongTypeAreRefused)
{
    // An integer 1 is not taken as true; the MMS type itself has to match.
    EXPECT_EQ(write("GoEna", *MmsValue::newInteger(1)), kTypeInconsistent);
    EXPECT_EQ(write("GoID", *MmsValue::newBoolean(true)), kTypeInconsistent);
    // A string of 130 characters has the right type but is too long, so the answer is about the
    // value instead of the type.
    EXPECT_EQ(write("GoID", *MmsValue::newVisibleString(std::string(130, 'x'))),
              kObjectValueInvalid);
    EXPECT_EQ(read("GoID")->text(), "urcbMeasure01");
}

// A refused name must leave both DatSet and ConfRev alone. An accepted one raises ConfRev from 1
// to 2 and clears NdsCom, since the block now points at a data set that exists.
TEST_F(GoCB, DatSetTakesOnlyADataSetThatExists)
{
    EXPECT_EQ(write("DatSet", *MmsValue::newVisibleString("ANIEDMONT/LLN0$nothing")),
              kObjectValueInvalid);
    EXPECT_EQ(read("DatSet")->text(), "ANIEDMONT/LLN0$events");
    EXPECT_EQ(read("ConfRev")->getUnsigned(), 1u);

    EXPECT_EQ(write("DatSet", *MmsValue::newVisibleString("ANIEDMONT/LLN0$dsState")), kSuccess);
    EXPECT_EQ(read("DatSet")->text(), "ANIEDMONT/LLN0$dsState");
    EXPECT_EQ(read("ConfRev")->getUnsigned(), 2u);
    EXPECT_FALSE(read("NdsCom")->getBoolean());

    EXPECT_EQ(write("GoID", *MmsValue::newVisibleString("renamed")), kSuccess);
    EXPECT_EQ(read("GoID")->text(), "renamed");
}

// The value written is the one just read, so its structure and content cannot be the reason for
// the refusal.
TEST_F(GoCB, WholeBlockWriteIsRefused)
{
    const MmsValuePtr whole = client_->read(kDomain, "LLN0$GO$gse01").value;
    ASSERT_TRUE(whole);
    EXPECT_EQ(client_->write(kDomain, "LLN0$GO$gse01", *whole), kObjectAccessDenied);
}

} // namespace
