// The MMS Data CHOICE and TypeDescription of ISO 9506-2 in BER, for the
// model's values and types.
#ifndef IEC61850_MMS_DATA_H
#define IEC61850_MMS_DATA_H

#include "iso/ber.h"
#include "model/mms_mapping.h"
#include "model/mms_value_type.h"

namespace iec61850::mms {

// Deepest structure nesting accepted in Data from a peer.
constexpr int kMaxDataNesting = 16;

void writeData(ber::Writer& w, const MmsValue& value);
// nullptr when the element is malformed, nested deeper than
// kMaxDataNesting or of a kind the model has no values of.
MmsValuePtr readData(const ber::Tlv& element, int depth = 0);

void writeTypeDescription(ber::Writer& w, const TypeSpec& type);

} // namespace iec61850::mms

#endif
