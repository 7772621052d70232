/*
 * Converts between BER octets and C++ values. On the reading side decodeOne() checks a single
 * element against its buffer, Reader steps through the elements of one level with it, and the
 * conversion functions interpret the contents without copying the buffer. On the writing side
 * Writer appends to one growing vector: begin() leaves room for a length and end() fills it in
 * once the contents are known. Nested marks must be closed innermost first, because end() may
 * shift everything behind its mark.
 */
#include "iso/ber.h"

#include <cstring>

namespace iec61850::ber {

namespace {

// Counts the leading octet too: 300 needs 3 octets, 82 01 2C.
size_t lengthOfLength(size_t length)
{
    if (length < 0x80)
        return 1;
    size_t n = 1;
    while (length) {
        ++n;
        length >>= 8;
    }
    return n;
}

// Numbers from 31 up take a lead octet plus one octet per seven bits, so 200 gives 3.
size_t tagSize(uint32_t tag)
{
    uint32_t number = tagNumber(tag);
    if (number < 31)
        return 1;
    size_t n = 1;
    do {
        ++n;
        number >>= 7;
    } while (number);
    return n;
}

} // namespace

// out and consumed are written only on success. For 30 82 01 2C followed by 300 octets, length is
// 300 and consumed is 304.
bool decodeOne(const uint8_t* data, size_t size, Tlv& out, size_t& consumed)
{
    size_t i = 0;
    if (size < 2)
        return false;
    const uint8_t lead = data[i++];
    uint32_t number = lead & 0x1F;
    if (number == 0x1F) {
        number = 0;
        for (int octets = 0;; ++octets) {
            // At most four number octets are read, giving 28 bits, so the shift below cannot
            // overflow.
            if (i >= size || octets == 4)
                return false;
            uint8_t b = data[i++];
            number = (number << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        // makeTag() keeps 24 bits; a larger number would be cut and could pass for a different
        // tag.
        if (number > 0x00FFFFFF)
            return false;
    }
    if (i >= size)
        return false;
    size_t length = data[i++];
    if (length & 0x80) {
        size_t octets = length & 0x7F;
        // Indefinite form, and lengths beyond what a PDU here can hold.
        if (octets == 0 || octets > 4)
            return false;
        length = 0;
        for (size_t k = 0; k < octets; ++k) {
            if (i >= size)
                return false;
            length = (length << 8) | data[i++];
        }
    }
    // i never exceeds size, so the subtraction cannot wrap, whereas adding length to i could where
    // size_t is 32 bits.
    if (length > size - i)
        return false;
    out.tag = makeTag(lead, number);
    out.value = data + i;
    out.length = length;
    consumed = i + length;
    return true;
}

bool Reader::next(Tlv& out)
{
    if (p_ == end_)
        return false;
    size_t consumed = 0;
    if (!decodeOne(p_, static_cast<size_t>(end_ - p_), out, consumed))
        return fail();
    p_ += consumed;
    return true;
}

// Decodes the whole coming element, not just its tag. A malformed one gives false without setting
// failed(), which only next() does; after a chain of nextIf() calls, atEnd() shows whether
// anything was left.
bool Reader::peekTag(uint32_t& tag) const
{
    if (p_ == end_)
        return false;
    Tlv t;
    size_t consumed = 0;
    if (!decodeOne(p_, static_cast<size_t>(end_ - p_), t, consumed))
        return false;
    tag = t.tag;
    return true;
}

bool Reader::nextIf(uint32_t tag, Tlv& out)
{
    uint32_t coming = 0;
    if (!peekTag(coming) || coming != tag)
        return false;
    return next(out);
}

bool toInt64(const Tlv& t, int64_t& out)
{
    if (t.length == 0 || t.length > 8)
        return false;
    // Seeding with the sign bit extends short negatives: FF 38 becomes -200. Shifting is done
    // unsigned to keep it well defined.
    uint64_t v = (t.value[0] & 0x80) ? ~uint64_t(0) : 0;
    for (size_t i = 0; i < t.length; ++i)
        v = (v << 8) | t.value[i];
    out = static_cast<int64_t>(v);
    return true;
}

bool toUint32(const Tlv& t, uint32_t& out)
{
    // Going through the signed form admits the five octets 00 FF FF FF FF, where the leading zero
    // keeps the value positive.
    int64_t v = 0;
    if (!toInt64(t, v) || v < 0 || v > 0xFFFFFFFFLL)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool toBool(const Tlv& t, bool& out)
{
    if (t.length != 1)
        return false;
    out = t.value[0] != 0;
    return true;
}

std::string_view toText(const Tlv& t)
{
    return std::string_view(reinterpret_cast<const char*>(t.value), t.length);
}

// On failure arcs may hold the part decoded so far.
bool toOid(const Tlv& t, std::vector<uint32_t>& arcs)
{
    arcs.clear();
    if (t.length == 0)
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < t.length; ++i) {
        v = (v << 7) | (t.value[i] & 0x7F);
        // Checked after each octet, so v stays within 32 bits and the next shift cannot overflow.
        if (v > 0xFFFFFFFFu)
            return false;
        if (t.value[i] & 0x80)
            continue;
        if (arcs.empty()) {
            // The first number packs two arcs as 40 * first + second: 40 splits into 1 and 0,
            // while everything from 80 up belongs to first arc 2.
            uint32_t first = v < 40 ? 0 : (v < 80 ? 1 : 2);
            arcs.push_back(first);
            arcs.push_back(static_cast<uint32_t>(v - 40 * first));
        } else {
            arcs.push_back(static_cast<uint32_t>(v));
        }
        v = 0;
    }
    // A last octet with its top bit set announces more to come, meaning the identifier was cut
    // off.
    return !(t.value[t.length - 1] & 0x80);
}

size_t encodedSize(uint32_t tag, size_t contentLength)
{
    return tagSize(tag) + lengthOfLength(contentLength) + contentLength;
}

void Writer::tagOctets(uint32_t tag)
{
    const uint8_t lead = static_cast<uint8_t>(tag >> 24);
    uint32_t number = tagNumber(tag);
    if (number < 31) {
        buf_.push_back(static_cast<uint8_t>(lead | number));
        return;
    }
    buf_.push_back(static_cast<uint8_t>(lead | 0x1F));
    // Groups are collected lowest first and sent in reverse, each but the last with the
    // continuation bit: number 200 goes out as 81 48.
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = number & 0x7F;
        number >>= 7;
    } while (number);
    while (n > 1)
        buf_.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    buf_.push_back(groups[0]);
}

void Writer::lengthOctets(size_t length)
{
    if (length < 0x80) {
        buf_.push_back(static_cast<uint8_t>(length));
        return;
    }
    size_t octets = lengthOfLength(length) - 1;
    buf_.push_back(static_cast<uint8_t>(0x80 | octets));
    for (size_t k = octets; k-- > 0;)
        buf_.push_back(static_cast<uint8_t>(length >> (8 * k)));
}

Writer::Mark Writer::begin(uint32_t tag)
{
    tagOctets(tag);
    buf_.push_back(0); // short length, widened by end() when needed
    // The mark is where the contents start, one past the length octet.
    return buf_.size();
}

void Writer::end(Mark mark)
{
    const size_t length = buf_.size() - mark;
    if (length < 0x80) {
        buf_[mark - 1] = static_cast<uint8_t>(length);
        return;
    }
    const size_t octets = lengthOfLength(length) - 1;
    // Contents of 128 octets or more move back to make room for the long form. Marks of enclosing
    // elements lie before this point and stay valid; one still open inside would go stale.
    buf_.insert(buf_.begin() + static_cast<std::ptrdiff_t>(mark), octets, 0);
    buf_[mark - 1] = static_cast<uint8_t>(0x80 | octets);
    for (size_t k = 0; k < octets; ++k)
        buf_[mark + k] = static_cast<uint8_t>(length >> (8 * (octets - 1 - k)));
}

void Writer::raw(const uint8_t* data, size_t size)
{
    // With size 0 the pointer is not used, which lets null() pass a null one.
    if (size)
        buf_.insert(buf_.end(), data, data + size);
}

void Writer::primitive(uint32_t tag, const uint8_t* data, size_t size)
{
    tagOctets(tag);
    lengthOctets(size);
    raw(data, size);
}

// Writes the shortest two's complement form: 128 becomes 00 80, because 80 alone would read as
// -128, and -1 becomes FF. At least one octet remains, so 0 is a single 00.
void Writer::integer(uint32_t tag, int64_t value)
{
    uint8_t octets[8];
    for (int i = 0; i < 8; ++i)
        octets[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (56 - 8 * i));
    int start = 0;
    // Drop leading octets that only repeat the sign.
    while (start < 7 && ((octets[start] == 0x00 && !(octets[start + 1] & 0x80)) ||
                         (octets[start] == 0xFF && (octets[start + 1] & 0x80))))
        ++start;
    primitive(tag, octets + start, static_cast<size_t>(8 - start));
}

void Writer::unsignedInteger(uint32_t tag, uint64_t value)
{
    uint8_t octets[9];
    // The ninth octet keeps values with the top bit set positive; it is dropped when not needed.
    octets[0] = 0;
    for (int i = 0; i < 8; ++i)
        octets[i + 1] = static_cast<uint8_t>(value >> (56 - 8 * i));
    int start = 0;
    while (start < 8 && octets[start] == 0 && !(octets[start + 1] & 0x80))
        ++start;
    primitive(tag, octets + start, static_cast<size_t>(9 - start));
}

void Writer::boolean(uint32_t tag, bool value)
{
    const uint8_t octet = value ? 0xFF : 0x00;
    primitive(tag, &octet, 1);
}

void Writer::text(uint32_t tag, std::string_view s)
{
    primitive(tag, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void Writer::bitString(uint32_t tag, const uint8_t* bits, int bitCount)
{
    const size_t octets = static_cast<size_t>((bitCount + 7) / 8);
    tagOctets(tag);
    lengthOctets(octets + 1);
    // For 13 bits there are two octets and three unused bits, and the mask below is F8. It is
    // applied to the copy in buf_, not to the caller's bits.
    buf_.push_back(static_cast<uint8_t>(octets * 8 - static_cast<size_t>(bitCount)));
    raw(bits, octets);
    if (octets && bitCount % 8) // unused trailing bits go out as zero
        buf_.back() &= static_cast<uint8_t>(0xFF << (8 - bitCount % 8));
}

void Writer::oid(uint32_t tag, const std::vector<uint32_t>& arcs)
{
    std::vector<uint8_t> body;
    auto arc = [&body](uint64_t v) {
        uint8_t groups[10];
        int n = 0;
        do {
            groups[n++] = v & 0x7F;
            v >>= 7;
        } while (v);
        while (n > 1)
            body.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
        body.push_back(groups[0]);
    };
    // Widened to 64 bits so the packed first pair cannot overflow. Fewer than two arcs give empty
    // contents, which toOid() refuses.
    if (arcs.size() >= 2)
        arc(uint64_t(arcs[0]) * 40 + arcs[1]);
    for (size_t i = 2; i < arcs.size(); ++i)
        arc(arcs[i]);
    primitive(tag, body.data(), body.size());
}

} // namespace iec61850::ber
