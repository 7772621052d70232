// How each basic attribute type travels in MMS, and its default value.
#include "model/mms_mapping.h"

#include <iterator>

namespace iec61850 {

namespace {

// The unit of size depends on the type: bits for numbers and bit strings, octets for octet
// strings. Where variableLength is true, size is the upper limit and not the actual length.
struct BasicType {
    DataAttributeType type;
    MmsType mmsType;
    int size;
    bool variableLength;
};

// The row for IEC61850_CONSTRUCTED has to stay last, because basicType falls back to the last row.
// New types go above it.
const BasicType kBasicTypes[] = {
    {IEC61850_BOOLEAN, MMS_BOOLEAN, 0, false},
    {IEC61850_INT32, MMS_INTEGER, 32, false},
    {IEC61850_INT8U, MMS_UNSIGNED, 8, false},
    {IEC61850_INT16U, MMS_UNSIGNED, 16, false},
    {IEC61850_INT32U, MMS_UNSIGNED, 32, false},
    {IEC61850_FLOAT32, MMS_FLOAT, 32, false},
    {IEC61850_ENUMERATED, MMS_INTEGER, 8, false},
    {IEC61850_OCTET_STRING_6, MMS_OCTET_STRING, 6, false},
    {IEC61850_OCTET_STRING_8, MMS_OCTET_STRING, 8, false},
    {IEC61850_OCTET_STRING_64, MMS_OCTET_STRING, 64, true},
    {IEC61850_VISIBLE_STRING_129, MMS_VISIBLE_STRING, 129, true},
    {IEC61850_UNICODE_STRING_255, MMS_STRING, 255, true},
    {IEC61850_TIMESTAMP, MMS_UTC_TIME, 0, false},
    {IEC61850_QUALITY, MMS_BIT_STRING, 13, false},
    {IEC61850_CHECK, MMS_BIT_STRING, 2, false},
    {IEC61850_OPTFLDS, MMS_BIT_STRING, 10, false},
    {IEC61850_TRGOPS, MMS_BIT_STRING, 6, false},
    {IEC61850_ENTRY_TIME, MMS_BINARY_TIME, 6, false},
    {IEC61850_CONSTRUCTED, MMS_STRUCTURE, 0, false},
};

// A type without a row is treated as constructed, so typeOfAttribute describes it as a structure
// and defaultValue gives it no value.
const BasicType& basicType(DataAttributeType type)
{
    for (const BasicType& t : kBasicTypes)
        if (t.type == type)
            return t;
    return kBasicTypes[std::size(kBasicTypes) - 1];
}

} // namespace

TypeSpec typeOfAttribute(DataAttributeType type)
{
    const BasicType& t = basicType(type);
    TypeSpec spec;
    spec.type = t.mmsType;
    spec.size = t.size;
    spec.variableLength = t.variableLength;
    return spec;
}

MmsValuePtr defaultValue(DataAttributeType type)
{
    const BasicType& t = basicType(type);
    switch (t.mmsType) {
    case MMS_BOOLEAN:
        return MmsValue::newBoolean(false);
    case MMS_INTEGER:
        return MmsValue::newInteger(0);
    case MMS_UNSIGNED:
        return MmsValue::newUnsigned(0);
    case MMS_FLOAT:
        return MmsValue::newFloat(0);
    case MMS_BIT_STRING:
        return MmsValue::newBitString(t.size);
    case MMS_OCTET_STRING: {
        // Long enough for the fixed-length rows, 6 and 8 octets. A longer fixed-length type in the
        // table would need a longer array here. Variable-length types start with length 0, so the
        // 64-octet row reads nothing from it.
        const uint8_t zeros[8] = {};
        return MmsValue::newOctetString(zeros, t.variableLength ? 0 : t.size);
    }
    case MMS_VISIBLE_STRING:
        return MmsValue::newVisibleString("");
    case MMS_STRING:
        return MmsValue::newMmsString("");
    case MMS_UTC_TIME:
        return MmsValue::newUtcTime(0);
    case MMS_BINARY_TIME:
        return MmsValue::newBinaryTime(true);
    case MMS_STRUCTURE:
    case MMS_ARRAY:
        break;
    }
    // Structures and arrays have no value of their own; their parts carry the values.
    return nullptr;
}

// Creates the value on first use and returns the same object afterwards. The attribute owns it
// through a raw pointer, which is why release() is called on the new value; callers may change the
// result but must not delete it. Null comes back for a null attribute and for a constructed one.
MmsValue* leafValue(DataAttribute* attribute)
{
    if (!attribute || attribute->type == IEC61850_CONSTRUCTED)
        return nullptr;
    if (!attribute->mmsValue)
        attribute->mmsValue = defaultValue(attribute->type).release();
    return attribute->mmsValue;
}

// Sets time and quality together, so that a stamp from the server clock carries the server's
// quality instead of whatever the value had before.
void setServerTime(MmsValue& utcTime, uint64_t ms)
{
    utcTime.setUtcTimeMs(ms);
    utcTime.setTimeQuality(kServerTimeQuality);
}

} // namespace iec61850
