// Common data classes: each a table of its attributes in standard order.
#include "iec61850_cdc.h"
#include "model/mms_mapping.h"
#include "model/model_nodes.h"

#include <array>
#include <initializer_list>

using namespace iec61850;

namespace {

constexpr uint8_t kDchg = TRG_OPT_DATA_CHANGED;
constexpr uint8_t kQchg = TRG_OPT_QUALITY_CHANGED;
constexpr uint8_t kDchgDupd = TRG_OPT_DATA_CHANGED | TRG_OPT_DATA_UPDATE;

// N is deduced from the array, so the part count cannot drift from the table. The result keeps a
// pointer to parts, which therefore needs static storage, like the tables below.
template <size_t N> constexpr AttributeSpec constructed(const char* name, FunctionalConstraint fc,
                                                        uint8_t trgOps,
                                                        const AttributeSpec (&parts)[N])
{
    return {name, IEC61850_CONSTRUCTED, fc, trgOps, parts, N};
}

constexpr AttributeSpec basic(const char* name, DataAttributeType type,
                              FunctionalConstraint fc = IEC61850_FC_NONE, uint8_t trgOps = 0)
{
    return {name, type, fc, trgOps, nullptr, 0};
}

const AttributeSpec kAnalogueInt[] = {basic("i", IEC61850_INT32)};
const AttributeSpec kAnalogueFloat[] = {basic("f", IEC61850_FLOAT32)};
const AttributeSpec kOriginator[] = {basic("orCat", IEC61850_ENUMERATED),
                                     basic("orIdent", IEC61850_OCTET_STRING_64)};

// The value attribute first, then its quality and time stamp under the
// same constraint.
constexpr std::array<AttributeSpec, 3> withQualityAndTime(AttributeSpec value)
{
    // Quality and time copy the constraint of the value. For stVal under ST this gives stVal, q
    // and t all under ST, with q triggering on quality change and t on nothing.
    return {value, basic("q", IEC61850_QUALITY, value.fc, kQchg),
            basic("t", IEC61850_TIMESTAMP, value.fc)};
}

constexpr auto kSpsAttributes =
    withQualityAndTime(basic("stVal", IEC61850_BOOLEAN, IEC61850_FC_ST, kDchg));
constexpr auto kInsAttributes =
    withQualityAndTime(basic("stVal", IEC61850_INT32, IEC61850_FC_ST, kDchgDupd));
constexpr auto kEnsAttributes =
    withQualityAndTime(basic("stVal", IEC61850_ENUMERATED, IEC61850_FC_ST, kDchgDupd));
// The integer and float variants differ in one nested part, i or f, and are otherwise the same, so
// a client sees one layout with either number type inside mag.
const auto kMvIntAttributes =
    withQualityAndTime(constructed("mag", IEC61850_FC_MX, kDchgDupd, kAnalogueInt));
const auto kMvFloatAttributes =
    withQualityAndTime(constructed("mag", IEC61850_FC_MX, kDchgDupd, kAnalogueFloat));
const std::array<AttributeSpec, 1> kAsgIntAttributes = {
    constructed("setMag", IEC61850_FC_SP, kDchg, kAnalogueInt)};
const std::array<AttributeSpec, 1> kAsgFloatAttributes = {
    constructed("setMag", IEC61850_FC_SP, kDchg, kAnalogueFloat)};
// Kept apart from the status attributes so that CDC_SPC_create can reuse kSpsAttributes and add
// this list after them.
const std::array<AttributeSpec, 1> kSpcControlModel = {
    basic("ctlModel", IEC61850_ENUMERATED, IEC61850_FC_CF, kDchg)};

const AttributeSpec kSpcOperParts[] = {
    basic("ctlVal", IEC61850_BOOLEAN), constructed("origin", IEC61850_FC_CO, 0, kOriginator),
    basic("ctlNum", IEC61850_INT8U),   basic("T", IEC61850_TIMESTAMP),
    basic("Test", IEC61850_BOOLEAN),   basic("Check", IEC61850_CHECK),
};
// Not part of any list, because CDC_SPC_create adds it only for a block that can be operated.
const AttributeSpec kSpcOper = constructed("Oper", IEC61850_FC_CO, 0, kSpcOperParts);

const AttributeSpec kDescriptionUnicode = basic("dU", IEC61850_UNICODE_STRING_255, IEC61850_FC_DC);

// Drops the array length from the type, so createDataObject can take lists of different lengths in
// one call: SPC passes one of three attributes and one of a single attribute.
struct AttributeList {
    const AttributeSpec* specs;
    size_t count;
};

// Returns a pointer into specs without copying, so the array must outlive the result. Pass the
// namespace-level tables, never a temporary.
template <size_t N> AttributeList listOf(const std::array<AttributeSpec, N>& specs)
{
    return {specs.data(), N};
}

// Shared by the create functions. Attributes are added in the order of the lists, with the
// optional description after them. A null name or parent returns null before any node is made.
DataObject* createDataObject(const char* name, ModelNode* parent,
                             std::initializer_list<AttributeList> lists, uint32_t options)
{
    if (!name || !parent)
        return nullptr;
    DataObject* dobj = newDataObject(name, parent);
    // The cast relies on DataObject beginning with the same fields as ModelNode.
    auto* node = reinterpret_cast<ModelNode*>(dobj);
    for (const AttributeList& list : lists)
        for (size_t i = 0; i < list.count; ++i)
            newDataAttribute(list.specs[i], node);
    if (options & CDC_OPTION_DESC_UNICODE) {
        // The caller gives the text; until then the description has none.
        DataAttribute* dU = newDataAttribute(kDescriptionUnicode, node);
        delete dU->mmsValue;
        // Cleared so that no dangling pointer remains. leafValue takes null as "not created yet"
        // and would make an empty string on its first call.
        dU->mmsValue = nullptr;
    }
    return dobj;
}

} // namespace

extern "C" DataObject* CDC_ENS_create(const char* dataObjectName, ModelNode* parent,
                                      uint32_t options)
{
    return createDataObject(dataObjectName, parent, {listOf(kEnsAttributes)}, options);
}

extern "C" DataObject* CDC_SPS_create(const char* dataObjectName, ModelNode* parent,
                                      uint32_t options)
{
    return createDataObject(dataObjectName, parent, {listOf(kSpsAttributes)}, options);
}

extern "C" DataObject* CDC_INS_create(const char* dataObjectName, ModelNode* parent,
                                      uint32_t options)
{
    return createDataObject(dataObjectName, parent, {listOf(kInsAttributes)}, options);
}

// The flag selects the table once, at creation; the number type of mag is fixed from then on.
extern "C" DataObject* CDC_MV_create(const char* dataObjectName, ModelNode* parent,
                                     uint32_t options, bool isIntegerNotFloat)
{
    return createDataObject(dataObjectName, parent,
                            {isIntegerNotFloat ? listOf(kMvIntAttributes)
                                               : listOf(kMvFloatAttributes)},
                            options);
}

extern "C" DataObject* CDC_ASG_create(const char* dataObjectName, ModelNode* parent,
                                      uint32_t options, bool isIntegerNotFloat)
{
    return createDataObject(dataObjectName, parent,
                            {isIntegerNotFloat ? listOf(kAsgIntAttributes)
                                               : listOf(kAsgFloatAttributes)},
                            options);
}

// Accepts two control models, none and direct with normal security, and returns null for the rest.
// The check comes before createDataObject, so a refused call leaves the parent without a
// half-built child.
extern "C" DataObject* CDC_SPC_create(const char* dataObjectName, ModelNode* parent,
                                      uint32_t options, uint32_t controlOptions)
{
    // The model sits in the low three bits; higher bits are ignored. For example, 0x19 & 0x7 gives
    // 1.
    uint32_t controlModel = controlOptions & 0x7;
    if (controlModel != CDC_CTL_MODEL_NONE && controlModel != CDC_CTL_MODEL_DIRECT_NORMAL)
        return nullptr;
    DataObject* dobj = createDataObject(
        dataObjectName, parent, {listOf(kSpsAttributes), listOf(kSpcControlModel)}, options);
    if (!dobj)
        return nullptr;
    auto* node = reinterpret_cast<ModelNode*>(dobj);
    // Found by name, so the text must match the entry in kSpcControlModel. That list was added
    // just above, which is why the result is used without a null check.
    leafValue(reinterpret_cast<DataAttribute*>(findChild(node, "ctlModel")))
        ->setInteger(controlModel);
    // A status-only object gets no Oper, so there is nothing for a client to operate. When
    // present, Oper follows the description, which createDataObject has already added.
    if (controlModel == CDC_CTL_MODEL_DIRECT_NORMAL)
        newDataAttribute(kSpcOper, node);
    return dobj;
}
