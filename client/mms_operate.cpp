/*
 * Builds the value a client writes to operate a single-point control, and turns the server's
 * explanation of a refusal into text. BuildSpcOper's result goes out in a write. If that is
 * refused, DecodeLastApplError picks the reason out of an unconfirmed PDU and ControlErrorText
 * names its two codes. Nothing is shared between the calls except the name tables.
 */
#include "mms_operate.h"

#include <vector>

#include "mms_report.h"

namespace {

const int OR_CAT_REMOTE_CONTROL = 3;
const int CHECK_BITS = 2;  // synchrocheck, interlock-check

const char* const kErrors[] = {"no-error", "unknown", "timeout-test-not-ok", "operator-test-not-ok"};

// The position in the table is the AddCause code, so entries can't be reordered or dropped: 1 is
// not-supported, 18 is object-not-selected.
const char* const kAddCauses[] = {
    "unknown",                       "not-supported",
    "blocked-by-switching-hierarchy", "select-failed",
    "invalid-position",              "position-reached",
    "parameter-change-in-execution", "step-limit",
    "blocked-by-mode",               "blocked-by-process",
    "blocked-by-interlocking",       "blocked-by-synchrocheck",
    "command-already-in-execution",  "blocked-by-health",
    "1-of-n-control",                "abortion-by-cancel",
    "time-limit-over",               "abortion-by-trip",
    "object-not-selected",           "object-already-selected",
    "no-access-authority",           "ended-with-overshoot",
    "abortion-due-to-deviation",     "abortion-by-communication-loss",
    "blocked-by-command",            "none",
    "inconsistent-parameters",       "locked-by-other-client",
};

// N is deduced from the table passed in, so the range check follows when a table grows. A code
// outside it keeps its number: AddCause 40 gives "add-cause-40".
template <size_t N>
std::string Named(const char* const (&names)[N], int value, const char* unnamed)
{
    if (value >= 0 && value < static_cast<int>(N)) return names[value];
    return unnamed + std::to_string(value);
}

}  // namespace

MmsValuePtr BuildSpcOper(bool ctlVal, uint8_t ctlNum, uint64_t nowMs, const std::string& orIdent)
{
    MmsValuePtr origin = MmsValue::newStructure();
    origin->append(MmsValue::newInteger(OR_CAT_REMOTE_CONTROL));
    origin->append(MmsValue::newOctetString(reinterpret_cast<const uint8_t*>(orIdent.data()),
                                            orIdent.size()));
    // The server matches the components by position, so the order of the appends is part of the
    // format.
    MmsValuePtr oper = MmsValue::newStructure();
    oper->append(MmsValue::newBoolean(ctlVal));
    oper->append(std::move(origin));
    oper->append(MmsValue::newUnsigned(ctlNum));
    oper->append(MmsValue::newUtcTime(nowMs));
    oper->append(MmsValue::newBoolean(false));
    oper->append(MmsValue::newBitString(CHECK_BITS));
    return oper;
}

bool DecodeLastApplError(const uint8_t* pdu, size_t size, ControlError* out)
{
    std::vector<MmsValuePtr> values;
    std::string why;
    // A refused control is reported as one structure; any other number of values means this is
    // some other report.
    if (!InformationReportValues(pdu, size, "LastApplError", &values, &why) || values.size() != 1)
        return false;
    // CntrlObj, Error, Origin, ctlNum, AddCause
    const MmsValue& v = *values[0];
    if (v.type() != MMS_STRUCTURE || v.size() != 5) return false;
    const MmsValue* object = v.element(0);
    const MmsValue* error = v.element(1);
    const MmsValue* cause = v.element(4);
    if (object->type() != MMS_VISIBLE_STRING || error->type() != MMS_INTEGER ||
        cause->type() != MMS_INTEGER)
        return false;
    // Written only after every check has passed, so a false return leaves out untouched.
    out->object = object->text();
    out->error = static_cast<int>(error->getInteger());
    out->addCause = static_cast<int>(cause->getInteger());
    return true;
}

std::string ControlErrorText(const ControlError& e)
{
    return "(Error " + Named(kErrors, e.error, "error-") + ", AddCause " +
           Named(kAddCauses, e.addCause, "add-cause-") + ")";
}
