/*
 * Sets up, starts and stops a report control block by writing its attributes one at a time. Each
 * write goes through WriteAttribute, which builds the item name and explains a refusal.
 * ParseTrgOps produces the bit mask that EnableRcb later turns into an MMS bit string.
 */
#include "mms_rcb.h"

#include "mms_value_text.h"

namespace {

// TrgOps of IEC 61850-8-1: bit 0 reserved, then these, named as in SCL.
const char* const kTrgOpsNames[] = {"dchg", "qchg", "dupd", "period", "gi"};
const int kTrgOpsBits = 6;

bool WriteAttribute(vektest::MmsTestClient& c, const MmsRef& rcb, const char* name,
                    const MmsValue& value, std::string* why)
{
    const int result = c.write(rcb.domain, rcb.item + "$" + name, value);
    // write() gives -1 for success, a DataAccessError code from 0 up for a refusal, and -2 without
    // an answer, when only the client's lastError() can say why.
    if (result == -1) return true;
    *why = rcb.Text() + "$" + name + " " + MmsValueText(value) + ": " +
           (result >= 0 ? DataAccessErrorText(result) : c.lastError());
    return false;
}

}  // namespace

bool ParseTrgOps(const std::string& list, unsigned* bits, std::string* bad)
{
    *bits = 0;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        // Without a further comma, comma is npos and substr takes the rest. "dchg,gi" sets bits 1
        // and 5, a mask of 34. An empty name, as after a trailing comma, fails.
        const std::string name = list.substr(from, comma - from);
        int bit = 0;
        for (int i = 0; i < kTrgOpsBits - 1; i++)
            if (name == kTrgOpsNames[i]) bit = i + 1;
        if (!bit) return *bad = name, false;
        *bits |= 1u << bit;
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

bool EnableRcb(vektest::MmsTestClient& c, const MmsRef& rcb, const RcbSettings& settings,
               std::string* why)
{
    if (settings.setTrgOps) {
        MmsValuePtr bits = MmsValue::newBitString(kTrgOpsBits);
        for (int i = 1; i < kTrgOpsBits; i++) bits->setBit(i, (settings.trgOps >> i) & 1);
        if (!WriteAttribute(c, rcb, "TrgOps", *bits, why)) return false;
    }
    if (settings.setIntgPd &&
        !WriteAttribute(c, rcb, "IntgPd", *MmsValue::newUnsigned(settings.intgPdMs), why))
        return false;
    // Comes after TrgOps and IntgPd because a server refuses changes to these while the block is
    // enabled; GI in turn needs an enabled block.
    if (!WriteAttribute(c, rcb, "RptEna", *MmsValue::newBoolean(true), why)) return false;
    return !settings.gi || WriteAttribute(c, rcb, "GI", *MmsValue::newBoolean(true), why);
}

bool DisableRcb(vektest::MmsTestClient& c, const MmsRef& rcb, std::string* why)
{
    return WriteAttribute(c, rcb, "RptEna", *MmsValue::newBoolean(false), why);
}
