// IedServer_update*: new values for basic attributes, under the data-model
// lock (recursive, so an update pass that holds it may call these).
#include "server/ied_server_impl.h"

#include "model/mms_mapping.h"
#include "model/mms_value_type.h"

#include <cstring>

namespace {

// What an update made of the stored value; compared in place, as the
// update pass writes every value every time.
enum class Outcome { Refused, Unchanged, Changed };

Outcome changedIf(bool differs)
{
    return differs ? Outcome::Changed : Outcome::Unchanged;
}

// Common path of the setters: finds the stored value under the model lock and lets apply check the
// type, write and say what happened. A refused update leaves no trace, while an unchanged one is
// still reported to the device, with the flag false. apply must return Refused before it writes
// anything.
template <typename Apply> void update(IedServer self, DataAttribute* attribute, Apply apply)
{
    if (!self || !attribute)
        return;
    std::lock_guard<std::recursive_mutex> hold(self->mms.device.modelLock());
    MmsValue* value = iec61850::leafValue(attribute);
    if (!value)
        return; // a constructed attribute has no value of its own
    const Outcome outcome = apply(*value);
    if (outcome == Outcome::Refused)
        return;
    self->mms.device.valueUpdated(attribute, outcome == Outcome::Changed);
    // lockDepth can be read here because the model lock is held. Within IedServer_lockDataModel it
    // is at least 1, and the outermost unlock ends the batch instead.
    if (self->lockDepth == 0) // not inside a pass: a batch of its own
        self->mms.device.batchEnded();
}

} // namespace

extern "C" void IedServer_updateAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                               MmsValue* value)
{
    if (!value)
        return;
    // The caller keeps ownership of value. assign() decides both whether the value fits the
    // attribute and whether it made a difference.
    update(self, dataAttribute, [value](MmsValue& v) {
        bool changed = false;
        if (!v.assign(*value, changed))
            return Outcome::Refused;
        return changedIf(changed);
    });
}

extern "C" void IedServer_updateFloatAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                                    float value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() != MMS_FLOAT)
            return Outcome::Refused;
        // Compares the stored value before and after the write, not the argument, so both sides
        // have passed through the same storage. 0.0 and -0.0 compare equal and count as unchanged;
        // writing NaN over NaN counts as changed each time.
        const double before = v.getDouble();
        v.setFloat(value);
        return changedIf(!(v.getDouble() == before)); // NaN is never the same
    });
}

// Serves signed and unsigned attributes alike. The old value must be compared before the set
// overwrites it.
extern "C" void IedServer_updateInt32AttributeValue(IedServer self, DataAttribute* dataAttribute,
                                                    int32_t value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() == MMS_INTEGER) {
            const bool differs = v.getInteger() != value;
            v.setInteger(value);
            return changedIf(differs);
        }
        // A negative number is refused for an unsigned attribute: cast to uint64_t, -1 would
        // become 18446744073709551615. 7 is stored in either kind.
        if (v.type() == MMS_UNSIGNED && value >= 0) {
            const bool differs = v.getUnsigned() != static_cast<uint64_t>(value);
            v.setUnsigned(static_cast<uint64_t>(value));
            return changedIf(differs);
        }
        return Outcome::Refused;
    });
}

extern "C" void IedServer_updateBooleanAttributeValue(IedServer self,
                                                      DataAttribute* dataAttribute, bool value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        // No conversion between types: a boolean written to an integer attribute is refused, not
        // stored as 0 or 1.
        if (v.type() != MMS_BOOLEAN)
            return Outcome::Refused;
        const bool differs = v.getBoolean() != value;
        v.setBoolean(value);
        return changedIf(differs);
    });
}

extern "C" void IedServer_updateUTCTimeAttributeValue(IedServer self,
                                                      DataAttribute* dataAttribute, uint64_t value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() != MMS_UTC_TIME)
            return Outcome::Refused;
        uint8_t before[8];
        // The old eight bytes are copied out because setServerTime() writes the same value in
        // place. Comparing the encoded form means that two inputs which encode alike count as
        // unchanged, whatever their milliseconds.
        std::memcpy(before, v.utcTimeBytes().data(), sizeof before);
        iec61850::setServerTime(v, value);
        return changedIf(std::memcmp(before, v.utcTimeBytes().data(), sizeof before) != 0);
    });
}
