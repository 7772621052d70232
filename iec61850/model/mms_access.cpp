// Type descriptions, reading and writing of named variables.
#include "model/mms_mapping.h"
#include "model/mms_tree.h"

namespace iec61850 {

namespace {

// The modelType test has to come before the cast. A constructed attribute gives nullptr too, so
// callers treat it like a data object and descend into it.
const DataAttribute* asLeaf(const ModelNode* node)
{
    if (node->modelType != DataAttributeModelType)
        return nullptr;
    auto* da = reinterpret_cast<const DataAttribute*>(node);
    return da->type == IEC61850_CONSTRUCTED ? nullptr : da;
}

// The components of a ref: the FCs of a whole logical node are handled by
// the callers; this is the list below one FC or one node.
std::vector<ModelNode*> componentsOf(const VariableRef& ref)
{
    // Types, reads and writes all take their components from here, which keeps element i of a
    // value and component i of its type on the same node.
    return ref.node ? childrenWithFc(ref.node, ref.fc) : fcMembers(ref.ln, ref.fc);
}

TypeSpec typeOfNode(const ModelNode* node, FunctionalConstraint fc);

// Recurses with typeOfNode until asLeaf finds a basic attribute. The fc is handed down unchanged,
// so children without attributes of that constraint are left out at each level.
TypeSpec structureOf(const VariableRef& ref, std::string name)
{
    TypeSpec spec;
    spec.name = std::move(name);
    spec.type = MMS_STRUCTURE;
    for (const ModelNode* child : componentsOf(ref))
        spec.components.push_back(typeOfNode(child, ref.fc));
    return spec;
}

TypeSpec typeOfNode(const ModelNode* node, FunctionalConstraint fc)
{
    if (const DataAttribute* leaf = asLeaf(node)) {
        TypeSpec spec = typeOfAttribute(leaf->type);
        spec.name = node->name;
        return spec;
    }
    // The const_cast is there because VariableRef holds a mutable node; building a type does not
    // write through it.
    return structureOf({nullptr, fc, const_cast<ModelNode*>(node)}, node->name);
}

MmsValuePtr readNode(const ModelNode* node, FunctionalConstraint fc);

MmsValuePtr readStructure(const VariableRef& ref)
{
    MmsValuePtr value = MmsValue::newStructure();
    for (const ModelNode* child : componentsOf(ref))
        value->append(readNode(child, ref.fc));
    return value;
}

// A leaf is cloned, so the result is independent of later writes to the model. A leaf without a
// value gets a default made for this reply; the model itself stays without one, unlike with
// leafValue.
MmsValuePtr readNode(const ModelNode* node, FunctionalConstraint fc)
{
    if (const DataAttribute* leaf = asLeaf(node))
        return leaf->mmsValue ? leaf->mmsValue->clone() : defaultValue(leaf->type);
    return readStructure({nullptr, fc, const_cast<ModelNode*>(node)});
}

void storeNode(ModelNode* node, FunctionalConstraint fc, const MmsValue& value);

// Elements are dereferenced unchecked, so the value must have passed fitOf for the same ref, which
// ensures equal component counts at every level. writeVariable does this before storing.
void storeStructure(const VariableRef& ref, const MmsValue& value)
{
    std::vector<ModelNode*> children = componentsOf(ref);
    for (size_t i = 0; i < children.size(); ++i)
        storeNode(children[i], ref.fc, *value.element(i));
}

void storeNode(ModelNode* node, FunctionalConstraint fc, const MmsValue& value)
{
    if (asLeaf(node))
        leafValue(reinterpret_cast<DataAttribute*>(node))->assign(value);
    else
        storeStructure({nullptr, fc, node}, value);
}

// For 8 bits the limit is 128, so -128 to 127 fit. 64 bits return early because every int64_t fits
// and the limit could not be represented. bits must be at least 1.
bool fitsSigned(int64_t v, int bits)
{
    if (bits >= 64)
        return true;
    int64_t limit = int64_t(1) << (bits - 1);
    return v >= -limit && v < limit;
}

bool fitsUnsigned(uint64_t v, int bits)
{
    // The width test comes first because shifting a 64-bit one by 64 is undefined. For 16 bits the
    // bound is 65536, so 65535 is the largest value that fits.
    return bits >= 64 || v < (uint64_t(1) << bits);
}

bool fitsSize(size_t size, const TypeSpec& spec)
{
    return spec.variableLength ? size <= size_t(spec.size) : size == size_t(spec.size);
}

bool isVisibleText(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

// Counts the code points of UTF-8 text; -1 when a sequence is malformed.
long utf8Length(const std::string& text)
{
    long count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        unsigned char lead = text[i];
        // 4 marks an octet that cannot start a sequence: a continuation octet (0x80 to 0xBF), 0xC0
        // and 0xC1, which could only start overlong forms, and leads above 0xF4, which would pass
        // U+10FFFF.
        size_t extra = lead < 0x80 ? 0
                       : (lead >= 0xC2 && lead <= 0xDF) ? 1
                       : (lead >= 0xE0 && lead <= 0xEF) ? 2
                       : (lead >= 0xF0 && lead <= 0xF4) ? 3
                                                         : 4;
        // The remaining size includes the lead octet, so it must exceed extra. A three-octet
        // sequence with two octets left gives 2 <= 2 and counts as cut short.
        if (extra == 4 || text.size() - i <= extra)
            return -1;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return -1;
        i += extra + 1;
    }
    return count;
}

ValueFit fitOf(bool fits)
{
    return fits ? ValueFit::Fits : ValueFit::OutOfRange;
}

ValueFit fitOf(const TypeSpec& spec, const MmsValue& value)
{
    if (value.type() != spec.type)
        return ValueFit::WrongType;
    switch (spec.type) {
    case MMS_INTEGER:
        return fitOf(fitsSigned(value.getInteger(), spec.size));
    case MMS_UNSIGNED:
        return fitOf(fitsUnsigned(value.getUnsigned(), spec.size));
    case MMS_FLOAT:
        // Narrowing a double into a FLOAT32 would not keep the value.
        return (value.isDouble() ? 64 : 32) == spec.size ? ValueFit::Fits : ValueFit::WrongType;
    case MMS_BIT_STRING:
        return fitsSize(value.bitCount(), spec) ? ValueFit::Fits : ValueFit::WrongType;
    case MMS_OCTET_STRING:
        // A wrong fixed size is a type mismatch, while too many octets for a variable one is a
        // range error. After this test only the maximum can still fail below.
        if (!spec.variableLength && value.octets().size() != size_t(spec.size))
            return ValueFit::WrongType;
        return fitOf(fitsSize(value.octets().size(), spec));
    case MMS_VISIBLE_STRING:
        return fitOf(fitsSize(value.text().size(), spec) && isVisibleText(value.text()));
    // The size limit counts code points, not octets: four two-octet characters have length 4, not
    // 8.
    case MMS_STRING: {
        long length = utf8Length(value.text());
        return fitOf(length >= 0 && fitsSize(length, spec));
    }
    case MMS_BINARY_TIME:
        return value.binaryTimeBytes().size() == size_t(spec.size) ? ValueFit::Fits
                                                                   : ValueFit::WrongType;
    case MMS_STRUCTURE: {
        if (value.size() != spec.components.size())
            return ValueFit::WrongType;
        // WrongType outranks OutOfRange. The loop goes on after an out-of-range component but
        // stops at the first wrong type, so components giving OutOfRange, Fits, WrongType yield
        // WrongType.
        ValueFit worst = ValueFit::Fits;
        for (size_t i = 0; i < value.size() && worst != ValueFit::WrongType; ++i)
            if (const ValueFit f = fitOf(spec.components[i], *value.element(i)); f != ValueFit::Fits)
                worst = f;
        return worst;
    }
    // Types such as booleans and UTC times have no size to check; the type comparison above
    // decides alone.
    default:
        return ValueFit::Fits;
    }
}

// One control block among the members is enough to mark the whole constraint. With a setting-group
// control block in LLN0, "LLN0$SP" as a whole counts as a control block, while a single data
// object under SP does not.
bool holdsControlBlock(const VariableRef& ref)
{
    if (ref.node)
        return inControlBlock(ref.node);
    for (const ModelNode* member : fcMembers(ref.ln, ref.fc))
        if (inControlBlock(member))
            return true;
    return false;
}

} // namespace

TypeSpec typeOf(const VariableRef& ref)
{
    if (!ref)
        return {};
    if (ref.fc != IEC61850_FC_NONE) {
        // typeOfNode fills in the node's own name, which has to be cleared because a top-level
        // type carries none.
        TypeSpec spec = ref.node ? typeOfNode(ref.node, ref.fc) : structureOf(ref, "");
        spec.name.clear();
        return spec;
    }
    TypeSpec spec;
    for (FunctionalConstraint fc : fcsOf(ref.ln))
        spec.components.push_back(structureOf({ref.ln, fc, nullptr}, fcName(fc)));
    return spec;
}

MmsValuePtr readVariable(const VariableRef& ref)
{
    if (!ref)
        return nullptr;
    if (ref.fc != IEC61850_FC_NONE)
        return ref.node ? readNode(ref.node, ref.fc) : readStructure(ref);
    // Walks fcsOf in the same order as typeOf, so the components of the value line up with those
    // of the type.
    MmsValuePtr value = MmsValue::newStructure();
    for (FunctionalConstraint fc : fcsOf(ref.ln))
        value->append(readStructure({ref.ln, fc, nullptr}));
    return value;
}

WriteAccess writeAccess(const VariableRef& ref)
{
    if (!ref || ref.fc == IEC61850_FC_NONE)
        return WriteAccess::Denied;
    // This test must precede the switch: the setting-group control block sits under SP, and the
    // switch alone would class it as Settings.
    if (holdsControlBlock(ref))
        return WriteAccess::ControlBlock;
    switch (ref.fc) {
    case IEC61850_FC_SP:
    case IEC61850_FC_SV:
    case IEC61850_FC_SE:
        return WriteAccess::Settings;
    case IEC61850_FC_CO:
        return WriteAccess::Control;
    default:
        return WriteAccess::Denied;
    }
}

ValueFit fitOf(const VariableRef& ref, const MmsValue& value)
{
    // Picks the TypeSpec overload above, which does the comparison. The type is built anew on each
    // call.
    return fitOf(typeOf(ref), value);
}

DataAccessError checkWrittenValue(const VariableRef& ref, const MmsValue& value)
{
    switch (fitOf(ref, value)) {
    case ValueFit::Fits:
        return DataAccessError::Success;
    case ValueFit::WrongType:
        return DataAccessError::TypeInconsistent;
    case ValueFit::OutOfRange:
        break;
    }
    return DataAccessError::ObjectValueInvalid;
}

DataAccessError writeVariable(const VariableRef& ref, const MmsValue& value)
{
    // writeAccess denies an empty ref as well, so this test has to come first for
    // ObjectNonExistent to be reported.
    if (!ref)
        return DataAccessError::ObjectNonExistent;
    if (writeAccess(ref) != WriteAccess::Settings)
        return DataAccessError::ObjectAccessDenied;
    // The whole value is checked before the first leaf is stored, so a structure with one bad
    // component leaves the model untouched. Out of range gives TypeInconsistent here too, unlike
    // in checkWrittenValue.
    if (fitOf(ref, value) != ValueFit::Fits)
        return DataAccessError::TypeInconsistent;
    if (ref.node)
        storeNode(ref.node, ref.fc, value);
    else
        storeStructure(ref, value);
    return DataAccessError::Success;
}

} // namespace iec61850
