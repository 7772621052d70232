#include "mms_operate.h"

namespace {

const int OR_CAT_REMOTE_CONTROL = 3;
const int CHECK_BITS = 2;  // synchrocheck, interlock-check

}  // namespace

MmsValuePtr BuildSpcOper(bool ctlVal, uint8_t ctlNum, uint64_t nowMs, const std::string& orIdent)
{
    MmsValuePtr origin = MmsValue::newStructure();
    origin->append(MmsValue::newInteger(OR_CAT_REMOTE_CONTROL));
    origin->append(MmsValue::newOctetString(reinterpret_cast<const uint8_t*>(orIdent.data()),
                                            orIdent.size()));
    MmsValuePtr oper = MmsValue::newStructure();
    oper->append(MmsValue::newBoolean(ctlVal));
    oper->append(std::move(origin));
    oper->append(MmsValue::newUnsigned(ctlNum));
    oper->append(MmsValue::newUtcTime(nowMs));
    oper->append(MmsValue::newBoolean(false));
    oper->append(MmsValue::newBitString(CHECK_BITS));
    return oper;
}
