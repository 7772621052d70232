// Byte strings for tests: hex text both ways, UTF-8 to GBK, and a Modbus CRC
// written apart from the code under test so expected frames stay independent.
#ifndef VEKTEST_BYTES_H
#define VEKTEST_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vektest {

using Bytes = std::vector<uint8_t>;

// "01 03 00 00 00 02" or "010300000002" (blanks optional, either case).
// Throws std::invalid_argument on an odd digit count or a non-hex character.
Bytes FromHex(const std::string& hex);

// "01 03 00 00" - upper case, one blank between bytes; for failure messages.
std::string Hex(const void* data, size_t len);
std::string Hex(const Bytes& bytes);
std::string Hex(const std::string& bytes);

// UTF-8 text converted to GBK with iconv; throws std::runtime_error when the
// text has no GBK form. The string form is for comparing with C strings.
// In a test compiled with the GBK flag, plain literals are GBK already:
// pass u8"..." literals there.
std::string Gbk(const std::string& utf8);
Bytes GbkBytes(const std::string& utf8);

// The frame given in hex followed by its CRC-16/MODBUS, low byte first:
// WithModbusCrc("01 03 00 00 00 02") is 01 03 00 00 00 02 C4 0B.
Bytes WithModbusCrc(const std::string& hex);
Bytes WithModbusCrc(const Bytes& frame);

}  // namespace vektest

#endif
