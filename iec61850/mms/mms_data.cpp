/*
 * Converts MmsValue trees to and from BER Data elements and writes TypeSpec trees as type
 * descriptions. writeData, readData and writeTypeDescription recurse through arrays and structures
 * and share one set of context tag numbers; small helpers handle the kinds whose contents have a
 * layout of their own. Reading checks class, form and contents, and one bad element makes the
 * whole tree nullptr. Writing has no error result.
 */
#include "mms/mms_data.h"

#include <cstring>

namespace iec61850::mms {

using namespace ber;

namespace {

// Data and TypeDescription share their tag numbers.
enum DataTag : uint32_t {
    kArray = 1,
    kStructure = 2,
    kBoolean = 3,
    kBitString = 4,
    kIntegerTag = 5,
    kUnsigned = 6,
    kFloat = 7,
    kOctets = 9,
    kVisible = 10,
    kBinaryTime = 12,
    kMmsString = 16,
    kUtcTime = 17,
};

constexpr uint8_t kSingleExponent = 8;
constexpr uint8_t kDoubleExponent = 11;

// The contents are one octet with the exponent width, then the IEEE 754 bits, highest octet first.
// The shifts make the order independent of the host: 1.0f has the bits 0x3F800000 and goes out as
// 08 3F 80 00 00.
void writeFloat(Writer& w, const MmsValue& v)
{
    uint8_t out[9];
    size_t n;
    if (v.isDouble()) {
        double d = v.getDouble();
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        out[0] = kDoubleExponent;
        for (int i = 0; i < 8; ++i)
            out[1 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        n = 9;
    } else {
        float f = v.getFloat();
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        out[0] = kSingleExponent;
        for (int i = 0; i < 4; ++i)
            out[1 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
        n = 5;
    }
    w.primitive(context(kFloat), out, n);
}

MmsValuePtr readFloat(const Tlv& t)
{
    // Length and exponent width must agree: five octets that start with 11 are refused, not read
    // as a float. Testing the length first also keeps value[0] from being read in an empty
    // element.
    if (t.length == 5 && t.value[0] == kSingleExponent) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | t.value[1 + i];
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return MmsValue::newFloat(f);
    }
    if (t.length == 9 && t.value[0] == kDoubleExponent) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | t.value[1 + i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return MmsValue::newDouble(d);
    }
    return nullptr;
}

MmsValuePtr readBitString(const Tlv& t)
{
    // The first octet counts the unused bits at the end, so it is at most 7, and must be 0 when no
    // data octets follow; otherwise the bit count below would turn negative.
    if (t.length == 0 || t.value[0] > 7 || (t.length == 1 && t.value[0] != 0))
        return nullptr;
    // Three octets of contents with 3 unused bits give (3 - 1) * 8 - 3 = 13 bits.
    const int bits = static_cast<int>((t.length - 1) * 8) - t.value[0];
    MmsValuePtr v = MmsValue::newBitString(bits);
    v->setBitString(t.value + 1, bits);
    return v;
}

MmsValuePtr readUnsigned(const Tlv& t)
{
    // Up to 64 bits, with a leading zero octet when the top bit is set.
    if (t.length == 0 || t.length > 9 || (t.value[0] & 0x80) || (t.length == 9 && t.value[0]))
        return nullptr;
    uint64_t v = 0;
    // No significant bit is shifted out, since a ninth octet is accepted only behind a leading
    // zero. 00 FF gives 255, while FF alone was refused above because its top bit marks a negative
    // number.
    for (size_t i = 0; i < t.length; ++i)
        v = (v << 8) | t.value[i];
    return MmsValue::newUnsigned(v);
}

MmsValuePtr readElements(const Tlv& t, MmsValuePtr container, int depth)
{
    // Bounds the recursion that a peer can cause. With a limit of 16, containers at depths 0 to 15
    // are read and one at depth 16 fails, though a simple value at depth 16 still passes.
    if (depth >= kMaxDataNesting)
        return nullptr;
    Reader r(t);
    Tlv e;
    while (r.next(e)) {
        MmsValuePtr element = readData(e, depth + 1);
        if (!element)
            return nullptr;
        container->append(std::move(element));
    }
    // The loop ends at the last element as well as on a decoding error; failed() tells the two
    // apart, so a damaged container is not returned as a shorter one.
    return r.failed() ? nullptr : std::move(container);
}

void writeSize(Writer& w, uint32_t tagNumber, const TypeSpec& type)
{
    // The sign carries the variable-length flag: a size of 64 is written as -64 when the length
    // may vary and as 64 when it is fixed.
    w.integer(context(tagNumber), type.variableLength ? -type.size : type.size);
}

} // namespace

void writeData(Writer& w, const MmsValue& v)
{
    switch (v.type()) {
    case MMS_ARRAY:
    case MMS_STRUCTURE: {
        Writer::Mark m = w.begin(contextC(v.type() == MMS_ARRAY ? kArray : kStructure));
        for (size_t i = 0; i < v.size(); ++i)
            writeData(w, *v.element(i));
        w.end(m);
        break;
    }
    case MMS_BOOLEAN:
        w.boolean(context(kBoolean), v.getBoolean());
        break;
    case MMS_BIT_STRING:
        w.bitString(context(kBitString), v.bitStringBytes().data(), v.bitCount());
        break;
    case MMS_INTEGER:
        w.integer(context(kIntegerTag), v.getInteger());
        break;
    case MMS_UNSIGNED:
        w.unsignedInteger(context(kUnsigned), v.getUnsigned());
        break;
    case MMS_FLOAT:
        writeFloat(w, v);
        break;
    case MMS_OCTET_STRING:
        w.primitive(context(kOctets), v.octets().data(), v.octets().size());
        break;
    case MMS_VISIBLE_STRING:
        w.text(context(kVisible), v.text());
        break;
    case MMS_BINARY_TIME:
        w.primitive(context(kBinaryTime), v.binaryTimeBytes().data(), v.binaryTimeBytes().size());
        break;
    case MMS_STRING:
        w.text(context(kMmsString), v.text());
        break;
    case MMS_UTC_TIME:
        w.primitive(context(kUtcTime), v.utcTimeBytes().data(), v.utcTimeBytes().size());
        break;
    }
}

MmsValuePtr readData(const Tlv& t, int depth)
{
    const bool constructed = isConstructed(t.tag);
    // The first tag octet sits in the top 8 bits of the tag, and its two class bits must be 10,
    // context-specific. tagNumber alone would not tell the classes apart.
    if ((t.tag >> 24 & 0xC0) != 0x80)
        return nullptr;
    const uint32_t n = tagNumber(t.tag);
    // Arrays and structures must be constructed and every other kind primitive, so the simple
    // cases below can take the contents as plain octets.
    if (constructed != (n == kArray || n == kStructure))
        return nullptr;
    switch (n) {
    case kArray:
        return readElements(t, MmsValue::newArray(), depth);
    case kStructure:
        return readElements(t, MmsValue::newStructure(), depth);
    case kBoolean: {
        bool b;
        return toBool(t, b) ? MmsValue::newBoolean(b) : nullptr;
    }
    case kBitString:
        return readBitString(t);
    case kIntegerTag: {
        int64_t i;
        return toInt64(t, i) ? MmsValue::newInteger(i) : nullptr;
    }
    case kUnsigned:
        return readUnsigned(t);
    case kFloat:
        return readFloat(t);
    case kOctets:
        return MmsValue::newOctetString(t.value, t.length);
    case kVisible:
        return MmsValue::newVisibleString(toText(t));
    case kMmsString:
        return MmsValue::newMmsString(toText(t));
    case kBinaryTime: {
        // Six octets select one form and every other length the other; the result of
        // setBinaryTimeBytes then decides whether the octets are accepted.
        MmsValuePtr v = MmsValue::newBinaryTime(t.length == 6);
        return v->setBinaryTimeBytes(t.value, t.length) ? std::move(v) : nullptr;
    }
    case kUtcTime: {
        // setUtcTimeBytes is given no length, so the size has to be settled before the call.
        if (t.length != 8)
            return nullptr;
        MmsValuePtr v = MmsValue::newUtcTime(0);
        v->setUtcTimeBytes(t.value);
        return v;
    }
    default:
        return nullptr;
    }
}

void writeTypeDescription(Writer& w, const TypeSpec& type)
{
    switch (type.type) {
    case MMS_ARRAY: {
        Writer::Mark m = w.begin(contextC(kArray));
        // For an array, size is the number of elements, not a width.
        w.unsignedInteger(context(1), static_cast<uint64_t>(type.size));
        Writer::Mark element = w.begin(contextC(2));
        // The first component describes all elements of the array; any further ones are not
        // written.
        if (!type.components.empty())
            writeTypeDescription(w, type.components.front());
        w.end(element);
        w.end(m);
        break;
    }
    case MMS_STRUCTURE: {
        Writer::Mark m = w.begin(contextC(kStructure));
        Writer::Mark components = w.begin(contextC(1));
        for (const TypeSpec& c : type.components) {
            // Each component is a sequence of its name and its type. The type gets a wrapper of
            // its own, into which the recursion writes.
            Writer::Mark item = w.begin(kSequence);
            w.text(context(0), c.name);
            Writer::Mark ct = w.begin(contextC(1));
            writeTypeDescription(w, c);
            w.end(ct);
            w.end(item);
        }
        w.end(components);
        w.end(m);
        break;
    }
    case MMS_BOOLEAN:
        w.null(context(kBoolean));
        break;
    case MMS_BIT_STRING:
        writeSize(w, kBitString, type);
        break;
    case MMS_INTEGER:
        w.integer(context(kIntegerTag), type.size);
        break;
    case MMS_UNSIGNED:
        w.integer(context(kUnsigned), type.size);
        break;
    case MMS_FLOAT: {
        Writer::Mark m = w.begin(contextC(kFloat));
        w.integer(kInteger, type.size);
        // size is the total width in bits: 64 goes with an exponent of 11 bits, any other size
        // with 8, the same widths that writeFloat puts before the value.
        w.integer(kInteger, type.size == 64 ? kDoubleExponent : kSingleExponent);
        w.end(m);
        break;
    }
    case MMS_OCTET_STRING:
        writeSize(w, kOctets, type);
        break;
    case MMS_VISIBLE_STRING:
        writeSize(w, kVisible, type);
        break;
    case MMS_BINARY_TIME:
        // True announces the six-octet form, false any other size.
        w.boolean(context(kBinaryTime), type.size == 6);
        break;
    case MMS_STRING:
        writeSize(w, kMmsString, type);
        break;
    case MMS_UTC_TIME:
        w.null(context(kUtcTime));
        break;
    }
}

} // namespace iec61850::mms
