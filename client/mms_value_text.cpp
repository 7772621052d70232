/*
 * Renders decoded MMS values and access error codes as text for the command line. MmsValueText
 * switches on the value's type; arrays and structures go through Elements, which calls
 * MmsValueText again for each element, so nesting of any depth comes out on one line.
 */
#include "mms_value_text.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace {

// Indexed by the DataAccessError code itself, so the order is fixed: 4 is object-undefined, 10 is
// object-non-existent.
const char* const kAccessErrors[] = {
    "object-invalidated",       "hardware-fault",           "temporarily-unavailable",
    "object-access-denied",     "object-undefined",         "invalid-address",
    "type-unsupported",         "type-inconsistent",        "object-attribute-inconsistent",
    "object-access-unsupported", "object-non-existent",     "object-value-invalid",
};

// Whole seconds go through gmtime_r and the remainder is printed as milliseconds: 1500 gives
// "1970-01-01T00:00:01.500Z".
std::string UtcText(uint64_t ms)
{
    time_t s = static_cast<time_t>(ms / 1000);
    struct tm t;
    gmtime_r(&s, &t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

std::string Elements(const MmsValue& value, const char* open, const char* close)
{
    std::string text = open;
    for (size_t i = 0; i < value.size(); i++)
        text += (i ? ", " : "") + MmsValueText(*value.element(i));
    return text + close;
}

}  // namespace

std::string MmsValueText(const MmsValue& value)
{
    char buf[64];
    switch (value.type()) {
    case MMS_ARRAY: return Elements(value, "[", "]");
    case MMS_STRUCTURE: return Elements(value, "{", "}");
    case MMS_BOOLEAN: return value.getBoolean() ? "true" : "false";
    case MMS_BIT_STRING: {
        std::string bits;
        // Bit 0 comes first, so it is the leftmost digit.
        for (int i = 0; i < value.bitCount(); i++) bits += value.getBit(i) ? '1' : '0';
        return bits;
    }
    case MMS_INTEGER:
        std::snprintf(buf, sizeof buf, "%" PRId64, value.getInteger());
        return buf;
    case MMS_UNSIGNED:
        std::snprintf(buf, sizeof buf, "%" PRIu64, value.getUnsigned());
        return buf;
    case MMS_FLOAT:
        // Both widths print with seven significant digits: 230.123456 shows as 230.1235.
        std::snprintf(buf, sizeof buf, "%.7g", value.isDouble() ? value.getDouble() : value.getFloat());
        return buf;
    case MMS_OCTET_STRING: {
        std::string hex;
        for (uint8_t b : value.octets()) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            hex += buf;
        }
        return hex;
    }
    case MMS_VISIBLE_STRING:
    case MMS_STRING: return "\"" + value.text() + "\"";
    case MMS_BINARY_TIME: return UtcText(value.getBinaryTimeMs());
    case MMS_UTC_TIME: return UtcText(value.getUtcTimeMs());
    }
    // Reached for a type that none of the cases handles.
    return "?";
}

std::string DataAccessErrorText(int code)
{
    // A code outside the table keeps its number, as in "data-access-error-12".
    if (code >= 0 && code < static_cast<int>(sizeof kAccessErrors / sizeof kAccessErrors[0]))
        return kAccessErrors[code];
    return "data-access-error-" + std::to_string(code);
}
