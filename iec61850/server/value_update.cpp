// IedServer_update*: new values for basic attributes, under the data-model
// lock (recursive, so an update pass that holds it may call these).
#include "server/ied_server_impl.h"

#include "model/mms_mapping.h"
#include "model/mms_value_type.h"

namespace {

template <typename Apply> void update(IedServer self, DataAttribute* attribute, Apply apply)
{
    if (!self || !attribute)
        return;
    std::lock_guard<std::recursive_mutex> hold(self->mms.device.modelLock());
    MmsValue* value = iec61850::leafValue(attribute);
    if (!value)
        return; // a constructed attribute has no value of its own
    const MmsValuePtr before = value->clone();
    if (!apply(*value))
        return;
    self->mms.device.valueUpdated(attribute, !before->equals(*value));
    if (self->lockDepth == 0) // not inside a pass: a batch of its own
        self->mms.device.batchEnded();
}

} // namespace

extern "C" void IedServer_updateAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                               MmsValue* value)
{
    if (!value)
        return;
    update(self, dataAttribute, [value](MmsValue& v) { return v.assign(*value); });
}

extern "C" void IedServer_updateFloatAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                                    float value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() != MMS_FLOAT)
            return false;
        v.setFloat(value);
        return true;
    });
}

extern "C" void IedServer_updateInt32AttributeValue(IedServer self, DataAttribute* dataAttribute,
                                                    int32_t value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() == MMS_INTEGER)
            v.setInteger(value);
        else if (v.type() == MMS_UNSIGNED && value >= 0)
            v.setUnsigned(static_cast<uint64_t>(value));
        else
            return false;
        return true;
    });
}

extern "C" void IedServer_updateBooleanAttributeValue(IedServer self,
                                                      DataAttribute* dataAttribute, bool value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() != MMS_BOOLEAN)
            return false;
        v.setBoolean(value);
        return true;
    });
}

extern "C" void IedServer_updateUTCTimeAttributeValue(IedServer self,
                                                      DataAttribute* dataAttribute, uint64_t value)
{
    update(self, dataAttribute, [value](MmsValue& v) {
        if (v.type() != MMS_UTC_TIME)
            return false;
        v.setUtcTimeMs(value);
        return true;
    });
}
