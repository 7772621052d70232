// IedServer_updateQuality: a quality attribute from its 13 bits as a number.
#include "iec61850_server.h"

#include "model/mms_value_type.h"

namespace {

const int QUALITY_BITS = 13;

} // namespace

extern "C" void IedServer_updateQuality(IedServer self, DataAttribute* dataAttribute,
                                        Quality quality)
{
    if (!dataAttribute || dataAttribute->type != IEC61850_QUALITY)
        return;
    // One value per thread to carry the bits, so that an update allocates nothing.
    thread_local const MmsValuePtr bits = MmsValue::newBitString(QUALITY_BITS);
    for (int bit = 0; bit < QUALITY_BITS; bit++)
        bits->setBit(bit, (quality >> bit) & 1);
    IedServer_updateAttributeValue(self, dataAttribute, bits.get());
}
