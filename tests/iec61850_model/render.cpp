/*
 * Turns type descriptions and values into short strings that tests can compare with literals. Both
 * public functions switch on the MMS type, return scalars directly and let structures leave the
 * switch to be rendered recursively, component by component. Type text carries component names and
 * sizes, while value text carries only the contents in order.
 */
#include "render.h"

#include <cstdio>

using iec61850::TypeSpec;

namespace {

// Puts <= before the size for variable-length types, so a fixed 13-bit string gives B13 and a
// string of up to 255 gives S<=255. The std::string in the middle is what makes + concatenate, as
// two plain character pointers cannot be added.
std::string sized(const char* tag, const TypeSpec& spec)
{
    return tag + std::string(spec.variableLength ? "<=" : "") + std::to_string(spec.size);
}

} // namespace

std::string renderType(const TypeSpec& spec)
{
    switch (spec.type) {
    case MMS_BOOLEAN:
        return "BOOL";
    case MMS_INTEGER:
        return sized("I", spec);
    case MMS_UNSIGNED:
        return sized("U", spec);
    case MMS_FLOAT:
        return sized("F", spec);
    case MMS_BIT_STRING:
        return sized("B", spec);
    case MMS_OCTET_STRING:
        return sized("O", spec);
    case MMS_VISIBLE_STRING:
        return sized("V", spec);
    case MMS_STRING:
        return sized("S", spec);
    case MMS_UTC_TIME:
        return "UTC";
    case MMS_BINARY_TIME:
        return sized("BT", spec);
    // Arrays are not described further, so two array types with different elements render alike.
    case MMS_ARRAY:
        return "ARRAY";
    case MMS_STRUCTURE:
        break;
    }
    // A structure without components gives {}, the form the attribute lists in the CDC tests use
    // for mag, Oper and origin.
    std::string out = "{";
    for (size_t i = 0; i < spec.components.size(); ++i) {
        if (i)
            out += ",";
        out += spec.components[i].name + ":" + renderType(spec.components[i]);
    }
    return out + "}";
}

std::string renderValue(const MmsValue& value)
{
    char buf[64];
    switch (value.type()) {
    case MMS_BOOLEAN:
        return value.getBoolean() ? "true" : "false";
    case MMS_INTEGER:
        return std::to_string(value.getInteger());
    case MMS_UNSIGNED:
        return "u" + std::to_string(value.getUnsigned());
    case MMS_FLOAT:
        // %g keeps six significant digits, which hides the rounding of a 32-bit float: 25.3f
        // prints as 25.3, not 25.299999.
        snprintf(buf, sizeof buf, "%g", value.getDouble());
        return buf;
    case MMS_BIT_STRING: {
        // Bit 0 is written first, so the leftmost character is the lowest bit number.
        std::string bits = "b'";
        for (int i = 0; i < value.bitCount(); ++i)
            bits += value.getBit(i) ? '1' : '0';
        return bits + "'";
    }
    case MMS_OCTET_STRING: {
        std::string hex = "x'";
        for (uint8_t b : value.octets()) {
            snprintf(buf, sizeof buf, "%02x", b);
            hex += buf;
        }
        return hex + "'";
    }
    case MMS_VISIBLE_STRING:
    case MMS_STRING:
        return "\"" + value.text() + "\"";
    case MMS_UTC_TIME:
        return "t:" + std::to_string(value.getUtcTimeMs());
    case MMS_BINARY_TIME:
        return "bt:" + std::to_string(value.getBinaryTimeMs());
    case MMS_STRUCTURE:
    case MMS_ARRAY:
        break;
    }
    // Arrays and structures share the loop and differ only in their brackets. An empty one gives
    // [] or {}.
    std::string out = value.type() == MMS_ARRAY ? "[" : "{";
    for (size_t i = 0; i < value.size(); ++i) {
        if (i)
            out += ",";
        out += renderValue(*value.element(i));
    }
    return out + (value.type() == MMS_ARRAY ? "]" : "}");
}
