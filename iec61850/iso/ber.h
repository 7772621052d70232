// BER (ISO/IEC 8825-1) as the ISO layers and MMS use it: definite lengths
// only, tags up to 2^24, every read bounded by its enclosing element.
#ifndef IEC61850_ISO_BER_H
#define IEC61850_ISO_BER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace iec61850::ber {

// A tag as one number: the class and constructed bits of the identifier
// octet in the top byte, the tag number below.
constexpr uint32_t makeTag(uint8_t classAndForm, uint32_t number)
{
    return (uint32_t(classAndForm & 0xE0) << 24) | (number & 0x00FFFFFF);
}
constexpr uint32_t universal(uint32_t n) { return makeTag(0x00, n); }
constexpr uint32_t universalC(uint32_t n) { return makeTag(0x20, n); }
constexpr uint32_t applicationC(uint32_t n) { return makeTag(0x60, n); }
constexpr uint32_t context(uint32_t n) { return makeTag(0x80, n); }
constexpr uint32_t contextC(uint32_t n) { return makeTag(0xA0, n); }

constexpr uint32_t kBoolean = universal(1);
constexpr uint32_t kInteger = universal(2);
constexpr uint32_t kBitString = universal(3);
constexpr uint32_t kObjectId = universal(6);
constexpr uint32_t kVisibleString = universal(26);
constexpr uint32_t kSequence = universalC(16);
constexpr uint32_t kSet = universalC(17);
constexpr uint32_t kExternal = universalC(8);

inline bool isConstructed(uint32_t tag) { return (tag >> 24) & 0x20; }
inline uint32_t tagNumber(uint32_t tag) { return tag & 0x00FFFFFF; }

// One decoded element; value points into the decoded buffer.
struct Tlv {
    uint32_t tag = 0;
    const uint8_t* value = nullptr;
    size_t length = 0;
};

// Reads the elements of one level in order. A malformed element (lying
// length, indefinite form, truncated tag) stops the reader for good and
// sets failed(); it never reads outside [data, data + size).
class Reader {
public:
    Reader() = default;
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    explicit Reader(const Tlv& constructed)
        : Reader(constructed.value, constructed.length) {}

    bool atEnd() const { return p_ == end_; }
    bool failed() const { return failed_; }

    // False at the end or on a malformed element.
    bool next(Tlv& out);
    // next() when the coming element has this tag; nothing consumed otherwise.
    bool nextIf(uint32_t tag, Tlv& out);
    bool peekTag(uint32_t& tag) const;

private:
    bool fail()
    {
        failed_ = true;
        p_ = end_;
        return false;
    }

    const uint8_t* p_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool failed_ = false;
};

// Decodes one element from the front of a buffer; its encoded size goes to
// consumed. False on anything malformed or not wholly inside the buffer.
bool decodeOne(const uint8_t* data, size_t size, Tlv& out, size_t& consumed);

// Primitive contents. Each rejects contents that do not fit its type.
bool toInt64(const Tlv& t, int64_t& out);
bool toUint32(const Tlv& t, uint32_t& out);
bool toBool(const Tlv& t, bool& out);
std::string_view toText(const Tlv& t);
// Object identifier arcs; false when malformed.
bool toOid(const Tlv& t, std::vector<uint32_t>& arcs);

// Builds one PDU front to back; constructed elements are opened with
// begin() and closed with end(), which fixes their length.
class Writer {
public:
    using Mark = size_t;

    Mark begin(uint32_t tag);
    void end(Mark mark);

    void raw(const uint8_t* data, size_t size);
    void raw(const std::vector<uint8_t>& bytes) { raw(bytes.data(), bytes.size()); }
    void primitive(uint32_t tag, const uint8_t* data, size_t size);
    void integer(uint32_t tag, int64_t value);
    void unsignedInteger(uint32_t tag, uint64_t value);
    void boolean(uint32_t tag, bool value);
    void null(uint32_t tag) { primitive(tag, nullptr, 0); }
    void text(uint32_t tag, std::string_view s);
    // bits holds bitCount bits, first bit in the top bit of bits[0].
    void bitString(uint32_t tag, const uint8_t* bits, int bitCount);
    void oid(uint32_t tag, const std::vector<uint32_t>& arcs);

    const std::vector<uint8_t>& bytes() const { return buf_; }
    std::vector<uint8_t>&& take() { return std::move(buf_); }
    size_t size() const { return buf_.size(); }

private:
    void tagOctets(uint32_t tag);
    void lengthOctets(size_t length);

    std::vector<uint8_t> buf_;
};

// Size of an element whose contents have the given length.
size_t encodedSize(uint32_t tag, size_t contentLength);

} // namespace iec61850::ber

#endif
