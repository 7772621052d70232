// The MmsValue type behind the opaque C handle: one value of the MMS Data
// CHOICE, as the model stores it and as BER encodes and decodes it.
#ifndef IEC61850_MODEL_MMS_VALUE_TYPE_H
#define IEC61850_MODEL_MMS_VALUE_TYPE_H

#include "mms_value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum MmsType {
    MMS_ARRAY,
    MMS_STRUCTURE,
    MMS_BOOLEAN,
    MMS_BIT_STRING,
    MMS_INTEGER,
    MMS_UNSIGNED,
    MMS_FLOAT,
    MMS_OCTET_STRING,
    MMS_VISIBLE_STRING,
    MMS_BINARY_TIME,
    MMS_STRING, // MMSString: UTF-8 text
    MMS_UTC_TIME
};

using MmsValuePtr = std::unique_ptr<MmsValue>;

struct sMmsValue {
    static MmsValuePtr newBoolean(bool value);
    static MmsValuePtr newInteger(int64_t value);
    static MmsValuePtr newUnsigned(uint64_t value);
    static MmsValuePtr newFloat(float value);
    static MmsValuePtr newDouble(double value);
    // All bits cleared.
    static MmsValuePtr newBitString(int bitCount);
    static MmsValuePtr newOctetString(const uint8_t* data, size_t size);
    static MmsValuePtr newVisibleString(std::string_view text);
    static MmsValuePtr newMmsString(std::string_view utf8);
    // Milliseconds since 1970-01-01 UTC, time quality 0.
    static MmsValuePtr newUtcTime(uint64_t ms);
    // TimeOfDay of 4 octets, or 6 with the day count; midnight 1984-01-01.
    static MmsValuePtr newBinaryTime(bool withDate);
    static MmsValuePtr newStructure();
    static MmsValuePtr newArray();

    MmsType type() const { return type_; }

    bool getBoolean() const { return boolean_; }
    void setBoolean(bool value) { boolean_ = value; }

    int64_t getInteger() const { return integer_; }
    void setInteger(int64_t value) { integer_ = value; }
    uint64_t getUnsigned() const { return unsigned_; }
    void setUnsigned(uint64_t value) { unsigned_ = value; }

    // Floats keep their width: 32 bits (exponent 8) or 64 bits (exponent 11).
    bool isDouble() const { return floatWidth_ == 64; }
    float getFloat() const { return static_cast<float>(float_); }
    double getDouble() const { return float_; }
    // Stores in the value's own width.
    void setFloat(double value);

    // Bit strings: bit 0 is the most significant bit of the first octet.
    int bitCount() const { return bitCount_; }
    bool getBit(int bit) const;
    void setBit(int bit, bool on);
    const std::vector<uint8_t>& bitStringBytes() const { return bytes_; }
    // Takes (bitCount + 7) / 8 octets; unused trailing bits are cleared.
    void setBitString(const uint8_t* data, int bitCount);

    const std::vector<uint8_t>& octets() const { return bytes_; }
    void setOctets(const uint8_t* data, size_t size);

    // Visible string or MMS string.
    const std::string& text() const { return text_; }
    void setText(std::string_view text) { text_.assign(text); }

    // UTC time: 4 octets seconds, 3 octets binary fraction of a second,
    // 1 octet time quality.
    uint64_t getUtcTimeMs() const;
    void setUtcTimeMs(uint64_t ms); // keeps the time quality
    uint8_t timeQuality() const { return bytes_[7]; }
    void setTimeQuality(uint8_t quality) { bytes_[7] = quality; }
    const std::vector<uint8_t>& utcTimeBytes() const { return bytes_; }
    void setUtcTimeBytes(const uint8_t bytes[8]);

    // Binary time: milliseconds since 1970 (the date part only when the
    // value has one); raw octets for BER.
    bool binaryTimeHasDate() const { return bytes_.size() == 6; }
    uint64_t getBinaryTimeMs() const;
    void setBinaryTimeMs(uint64_t ms);
    const std::vector<uint8_t>& binaryTimeBytes() const { return bytes_; }
    // size 4 or 6; false for any other size.
    bool setBinaryTimeBytes(const uint8_t* data, size_t size);

    // Structure and array elements.
    size_t size() const { return elements_.size(); }
    MmsValue* element(size_t index) const;
    void append(MmsValuePtr element);

    MmsValuePtr clone() const;
    bool equals(const MmsValue& other) const;
    // Copies other's content into this value when both have the same type
    // and shape (bit count, time kind, element count and types); a float
    // keeps its own width. False, and nothing changed, otherwise.
    bool assign(const MmsValue& other);
    // As assign; changed tells whether the content differs from before.
    bool assign(const MmsValue& other, bool& changed);

private:
    explicit sMmsValue(MmsType type) : type_(type) {}
    bool sameShape(const MmsValue& other) const;
    // Equal content; asStored compares a float as this value would store
    // it (its own width) rather than requiring the same width.
    bool sameContent(const MmsValue& other, bool asStored) const;
    void copyFrom(const MmsValue& other);

    MmsType type_;
    bool boolean_ = false;
    int64_t integer_ = 0;
    uint64_t unsigned_ = 0;
    double float_ = 0;
    int floatWidth_ = 32;
    int bitCount_ = 0;
    std::vector<uint8_t> bytes_; // bit string, octet string, times
    std::string text_;
    std::vector<MmsValuePtr> elements_;
};

#endif
