/*
 * Implements the MMS value: creation, bit and time encoding, copying, comparison and assignment. A
 * factory sets the type and prepares the matching storage: numbers have fields of their own, bit
 * strings, octet strings and times are octets in bytes_, texts sit in text_ and components in
 * elements_. Assignment first compares shapes, then notes whether the content differs, and then
 * copies, so the target keeps its type, float width and components. The extern "C" functions at
 * the end offer values to C callers.
 */
#include "model/mms_value_type.h"

namespace {

constexpr uint64_t kMsPerDay = 86400000;
// 14 years of 365 days are 5110, plus the leap days of 1972, 1976 and 1980.
constexpr uint64_t kDaysFrom1970To1984 = 5113;
constexpr uint64_t kFractionUnit = 1u << 24; // 3 octets of fraction

// Keeps the low octets and drops higher ones: 0x0102 in 4 octets becomes 00 00 01 02.
void putBigEndian(uint8_t* out, uint64_t value, int octets)
{
    for (int i = octets - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

uint64_t getBigEndian(const uint8_t* in, int octets)
{
    uint64_t value = 0;
    for (int i = 0; i < octets; ++i)
        value = (value << 8) | in[i];
    return value;
}

} // namespace

MmsValuePtr sMmsValue::newBoolean(bool value)
{
    MmsValuePtr v(new sMmsValue(MMS_BOOLEAN));
    v->boolean_ = value;
    return v;
}

MmsValuePtr sMmsValue::newInteger(int64_t value)
{
    MmsValuePtr v(new sMmsValue(MMS_INTEGER));
    v->integer_ = value;
    return v;
}

MmsValuePtr sMmsValue::newUnsigned(uint64_t value)
{
    MmsValuePtr v(new sMmsValue(MMS_UNSIGNED));
    v->unsigned_ = value;
    return v;
}

MmsValuePtr sMmsValue::newFloat(float value)
{
    MmsValuePtr v(new sMmsValue(MMS_FLOAT));
    v->float_ = value;
    return v;
}

// Shares MMS_FLOAT with newFloat; the width of 64 is what tells the two apart in fitOf, equals and
// setFloat.
MmsValuePtr sMmsValue::newDouble(double value)
{
    MmsValuePtr v(new sMmsValue(MMS_FLOAT));
    v->floatWidth_ = 64;
    v->float_ = value;
    return v;
}

MmsValuePtr sMmsValue::newBitString(int bitCount)
{
    MmsValuePtr v(new sMmsValue(MMS_BIT_STRING));
    if (bitCount < 0)
        bitCount = 0;
    v->bitCount_ = bitCount;
    // Rounds up to whole octets: 13 bits take (13 + 7) / 8 = 2.
    v->bytes_.assign((bitCount + 7) / 8, 0);
    return v;
}

MmsValuePtr sMmsValue::newOctetString(const uint8_t* data, size_t size)
{
    MmsValuePtr v(new sMmsValue(MMS_OCTET_STRING));
    v->setOctets(data, size);
    return v;
}

MmsValuePtr sMmsValue::newVisibleString(std::string_view text)
{
    MmsValuePtr v(new sMmsValue(MMS_VISIBLE_STRING));
    v->text_.assign(text);
    return v;
}

MmsValuePtr sMmsValue::newMmsString(std::string_view utf8)
{
    MmsValuePtr v(new sMmsValue(MMS_STRING));
    v->text_.assign(utf8);
    return v;
}

MmsValuePtr sMmsValue::newUtcTime(uint64_t ms)
{
    MmsValuePtr v(new sMmsValue(MMS_UTC_TIME));
    // The 8 octets must exist before setUtcTimeMs writes into them. The last one, the time
    // quality, starts as 0.
    v->bytes_.assign(8, 0);
    v->setUtcTimeMs(ms);
    return v;
}

MmsValuePtr sMmsValue::newBinaryTime(bool withDate)
{
    MmsValuePtr v(new sMmsValue(MMS_BINARY_TIME));
    // Four octets hold the milliseconds of the day; the two extra ones hold the days since 1984.
    v->bytes_.assign(withDate ? 6 : 4, 0);
    return v;
}

MmsValuePtr sMmsValue::newStructure()
{
    return MmsValuePtr(new sMmsValue(MMS_STRUCTURE));
}

MmsValuePtr sMmsValue::newArray()
{
    return MmsValuePtr(new sMmsValue(MMS_ARRAY));
}

// A 32-bit value is rounded to what a float can hold, so sameContent can later compare it with an
// incoming double rounded the same way.
void sMmsValue::setFloat(double value)
{
    float_ = isDouble() ? value : static_cast<float>(value);
}

bool sMmsValue::getBit(int bit) const
{
    if (bit < 0 || bit >= bitCount_)
        return false;
    // Bit 0 is the highest bit of the first octet, so bit 10 is mask 0x20 in octet 1.
    return (bytes_[bit / 8] & (0x80 >> (bit % 8))) != 0;
}

void sMmsValue::setBit(int bit, bool on)
{
    if (bit < 0 || bit >= bitCount_)
        return;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if (on)
        bytes_[bit / 8] |= mask;
    else
        bytes_[bit / 8] &= static_cast<uint8_t>(~mask);
}

void sMmsValue::setBitString(const uint8_t* data, int bitCount)
{
    if (bitCount < 0)
        bitCount = 0;
    bitCount_ = bitCount;
    bytes_.assign(data, data + (bitCount + 7) / 8);
    // Clears the unused low bits of the last octet, since comparisons look at whole octets. For 13
    // bits the mask is 0xFF << 3, kept as 0xF8.
    if (bitCount % 8)
        bytes_.back() &= static_cast<uint8_t>(0xFF << (8 - bitCount % 8));
}

void sMmsValue::setOctets(const uint8_t* data, size_t size)
{
    // With size 0 the data pointer is not touched, so it may be null.
    if (size == 0)
        bytes_.clear();
    else
        bytes_.assign(data, data + size);
}

uint64_t sMmsValue::getUtcTimeMs() const
{
    uint64_t seconds = getBigEndian(&bytes_[0], 4);
    uint64_t fraction = getBigEndian(&bytes_[4], 3);
    // Adding half a unit rounds to the nearest millisecond. 1 ms is stored as fraction 16777,
    // slightly too small, and would read back as 0 without it. A fraction that rounds up to 1000
    // ms simply carries into the next second.
    return seconds * 1000 + (fraction * 1000 + kFractionUnit / 2) / kFractionUnit;
}

void sMmsValue::setUtcTimeMs(uint64_t ms)
{
    // Rounded both ways, so every millisecond survives the round trip.
    uint64_t fraction = ((ms % 1000) * kFractionUnit + 500) / 1000;
    putBigEndian(&bytes_[0], ms / 1000, 4);
    putBigEndian(&bytes_[4], fraction, 3);
}

void sMmsValue::setUtcTimeBytes(const uint8_t bytes[8])
{
    bytes_.assign(bytes, bytes + 8);
}

uint64_t sMmsValue::getBinaryTimeMs() const
{
    uint64_t ms = getBigEndian(&bytes_[0], 4);
    if (binaryTimeHasDate())
        ms += (getBigEndian(&bytes_[4], 2) + kDaysFrom1970To1984) * kMsPerDay;
    return ms;
}

void sMmsValue::setBinaryTimeMs(uint64_t ms)
{
    putBigEndian(&bytes_[0], ms % kMsPerDay, 4);
    if (binaryTimeHasDate()) {
        uint64_t days = ms / kMsPerDay;
        // Days before 1984 cannot be expressed and become day 0, while the time of day is kept.
        // Day 5114 since 1970 is stored as 1.
        putBigEndian(&bytes_[4], days > kDaysFrom1970To1984 ? days - kDaysFrom1970To1984 : 0, 2);
    }
}

// A refused length leaves the old value in place. An accepted one may switch the value between the
// forms with and without date.
bool sMmsValue::setBinaryTimeBytes(const uint8_t* data, size_t size)
{
    if (size != 4 && size != 6)
        return false;
    bytes_.assign(data, data + size);
    return true;
}

// The element stays owned by this value; an index past the end gives nullptr.
MmsValue* sMmsValue::element(size_t index) const
{
    return index < elements_.size() ? elements_[index].get() : nullptr;
}

void sMmsValue::append(MmsValuePtr element)
{
    // Null elements are dropped, because clone and the comparisons dereference their elements
    // without a test.
    if (element)
        elements_.push_back(std::move(element));
}

// Leaves out the float, its width and the elements, because the two callers treat them
// differently: clone duplicates them, assign keeps its own width and updates its elements in
// place.
void sMmsValue::copyFrom(const MmsValue& other)
{
    boolean_ = other.boolean_;
    integer_ = other.integer_;
    unsigned_ = other.unsigned_;
    bitCount_ = other.bitCount_;
    bytes_ = other.bytes_;
    text_ = other.text_;
}

MmsValuePtr sMmsValue::clone() const
{
    MmsValuePtr copy(new sMmsValue(type_));
    copy->copyFrom(*this);
    copy->float_ = float_;
    copy->floatWidth_ = floatWidth_;
    for (const MmsValuePtr& e : elements_)
        copy->elements_.push_back(e->clone());
    return copy;
}

bool sMmsValue::equals(const MmsValue& other) const
{
    return sameContent(other, false);
}

bool sMmsValue::sameContent(const MmsValue& other, bool asStored) const
{
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case MMS_BOOLEAN:
        return boolean_ == other.boolean_;
    case MMS_INTEGER:
        return integer_ == other.integer_;
    case MMS_UNSIGNED:
        return unsigned_ == other.unsigned_;
    case MMS_FLOAT:
        if (asStored)
            return float_ == (isDouble() ? other.float_ : static_cast<float>(other.float_));
        return floatWidth_ == other.floatWidth_ && float_ == other.float_;
    case MMS_BIT_STRING:
        return bitCount_ == other.bitCount_ && bytes_ == other.bytes_;
    case MMS_OCTET_STRING:
    case MMS_UTC_TIME:
    case MMS_BINARY_TIME:
        return bytes_ == other.bytes_;
    case MMS_VISIBLE_STRING:
    case MMS_STRING:
        return text_ == other.text_;
    case MMS_STRUCTURE:
    case MMS_ARRAY:
        if (elements_.size() != other.elements_.size())
            return false;
        for (size_t i = 0; i < elements_.size(); ++i)
            if (!elements_[i]->sameContent(*other.elements_[i], asStored))
                return false;
        return true;
    }
    return false;
}

// Decides whether assign may proceed. Text and octet string lengths and float width are not part
// of the shape, since assign adapts to them; bit count, binary time length and element count must
// agree.
bool sMmsValue::sameShape(const MmsValue& other) const
{
    if (type_ != other.type_)
        return false;
    switch (type_) {
    case MMS_BIT_STRING:
        return bitCount_ == other.bitCount_;
    case MMS_BINARY_TIME:
        return bytes_.size() == other.bytes_.size();
    case MMS_STRUCTURE:
    case MMS_ARRAY:
        if (elements_.size() != other.elements_.size())
            return false;
        for (size_t i = 0; i < elements_.size(); ++i)
            if (!elements_[i]->sameShape(*other.elements_[i]))
                return false;
        return true;
    default:
        return true;
    }
}

bool sMmsValue::assign(const MmsValue& other)
{
    bool changed;
    return assign(other, changed);
}

bool sMmsValue::assign(const MmsValue& other, bool& changed)
{
    changed = false;
    if (&other == this)
        return true;
    // Compares the whole tree up front, so the nested assigns below cannot fail halfway and leave
    // a structure partly updated.
    if (!sameShape(other))
        return false;
    // Must be determined before copyFrom overwrites the old content.
    changed = !sameContent(other, true);
    copyFrom(other);
    setFloat(other.float_);
    // Elements are updated in place, not replaced, so pointers obtained from element() stay valid.
    for (size_t i = 0; i < elements_.size(); ++i)
        elements_[i]->assign(*other.elements_[i]);
    return true;
}

extern "C" MmsValue* MmsValue_newMmsString(const char* text)
{
    // release() hands ownership to the caller. A null text becomes an empty string.
    return sMmsValue::newMmsString(text ? text : "").release();
}

// false can also mean a null pointer or a value of another type.
extern "C" bool MmsValue_getBoolean(const MmsValue* self)
{
    return self && self->type() == MMS_BOOLEAN && self->getBoolean();
}
