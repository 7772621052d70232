// MMS values and errors as one line of text.
#ifndef VEK_MMS_VALUE_TEXT_H
#define VEK_MMS_VALUE_TEXT_H

#include <string>

#include "model/mms_value_type.h"

// true/false, numbers, bit strings as binary digits, octet strings in hex,
// texts in double quotes, UTC times as ISO 8601, structures {a, b}, arrays
// [a, b].
std::string MmsValueText(const MmsValue& value);

// The name of a DataAccessError code ("object-non-existent").
std::string DataAccessErrorText(int code);

#endif
