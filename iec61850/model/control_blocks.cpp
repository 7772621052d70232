// Report, GOOSE and setting-group control blocks. Each carries its
// attributes as a detached attribute tree, so the MMS mapping browses and
// reads them like any other data.
#include "iec61850_dynamic_model.h"
#include "model/mms_mapping.h"
#include "model/model_nodes.h"

#include <cstdlib>
#include <iterator>
#include <string>

using namespace iec61850;

namespace {

// Parts carry no constraint or trigger options; the constraint is given once, on the root made by
// block().
constexpr AttributeSpec basic(const char* name, DataAttributeType type)
{
    return {name, type, IEC61850_FC_NONE, 0, nullptr, 0};
}

template <size_t N>
constexpr AttributeSpec block(const char* name, FunctionalConstraint fc,
                              const AttributeSpec (&parts)[N])
{
    return {name, IEC61850_CONSTRUCTED, fc, 0, parts, N};
}

// The unbuffered layout has Resv and an 8-bit SqNum. The buffered one below drops Resv, widens
// SqNum to 16 bits and adds the buffer attributes at the end, so the two tables cannot be shared.
const AttributeSpec kUrcbParts[] = {
    basic("RptID", IEC61850_VISIBLE_STRING_129), basic("RptEna", IEC61850_BOOLEAN),
    basic("Resv", IEC61850_BOOLEAN),             basic("DatSet", IEC61850_VISIBLE_STRING_129),
    basic("ConfRev", IEC61850_INT32U),           basic("OptFlds", IEC61850_OPTFLDS),
    basic("BufTm", IEC61850_INT32U),             basic("SqNum", IEC61850_INT8U),
    basic("TrgOps", IEC61850_TRGOPS),            basic("IntgPd", IEC61850_INT32U),
    basic("GI", IEC61850_BOOLEAN),
};

const AttributeSpec kBrcbParts[] = {
    basic("RptID", IEC61850_VISIBLE_STRING_129),    basic("RptEna", IEC61850_BOOLEAN),
    basic("DatSet", IEC61850_VISIBLE_STRING_129),   basic("ConfRev", IEC61850_INT32U),
    basic("OptFlds", IEC61850_OPTFLDS),             basic("BufTm", IEC61850_INT32U),
    basic("SqNum", IEC61850_INT16U),                basic("TrgOps", IEC61850_TRGOPS),
    basic("IntgPd", IEC61850_INT32U),               basic("GI", IEC61850_BOOLEAN),
    basic("PurgeBuf", IEC61850_BOOLEAN),            basic("EntryID", IEC61850_OCTET_STRING_8),
    basic("TimeofEntry", IEC61850_ENTRY_TIME),
};

const AttributeSpec kGseAddressParts[] = {
    basic("Addr", IEC61850_OCTET_STRING_6),
    basic("PRIORITY", IEC61850_INT8U),
    basic("VID", IEC61850_INT16U),
    basic("APPID", IEC61850_INT16U),
};

// DstAddress is the one nested structure here. Its parts are reached with a dotted path such as
// "DstAddress.Addr".
const AttributeSpec kGoCbParts[] = {
    basic("GoEna", IEC61850_BOOLEAN),
    basic("GoID", IEC61850_VISIBLE_STRING_129),
    basic("DatSet", IEC61850_VISIBLE_STRING_129),
    basic("ConfRev", IEC61850_INT32U),
    basic("NdsCom", IEC61850_BOOLEAN),
    {"DstAddress", IEC61850_CONSTRUCTED, IEC61850_FC_NONE, 0, kGseAddressParts,
     std::size(kGseAddressParts)},
    basic("MinTime", IEC61850_INT32U),
    basic("MaxTime", IEC61850_INT32U),
    basic("FixedOffs", IEC61850_BOOLEAN),
};

const AttributeSpec kSgcbParts[] = {
    basic("NumOfSG", IEC61850_INT8U),    basic("ActSG", IEC61850_INT8U),
    basic("EditSG", IEC61850_INT8U),     basic("CnfEdit", IEC61850_BOOLEAN),
    basic("LActTm", IEC61850_TIMESTAMP), basic("ResvTms", IEC61850_INT16U),
};

// Publisher defaults for a block without an address of its own.
const uint8_t kDefaultGooseAddress[6] = {0x01, 0x0C, 0xCD, 0x01, 0x00, 0x01};
constexpr int kDefaultGoosePriority = 4;
constexpr int kDefaultGooseAppId = 0x1000;

// Gives the value of an attribute below the block, created with its default if needed. A path that
// matches no leaf would give null, and callers use the result at once, so each path must agree
// with the tables above.
MmsValue* part(DataAttribute* block, const char* path)
{
    return leafValue(reinterpret_cast<DataAttribute*>(
        ModelNode_getChild(reinterpret_cast<ModelNode*>(block), path)));
}

// RPT_OPT_* and TRG_OPT_* bit n is bit n + 1 of OptFlds and TrgOps; bit 0
// is reserved in both.
void setFlagBits(MmsValue* bits, uint8_t flags)
{
    // Flags 0x05, bits 0 and 2, set bits 1 and 3 of the string. Clear flags are written too, so an
    // earlier setting does not survive.
    for (int i = 0; i < 8; ++i)
        bits->setBit(i + 1, (flags >> i) & 1);
}

// A data set of the block's logical node as MMS names it.
std::string dataSetObjectName(const LogicalNode* ln, const char* dataSetName)
{
    // No data set gives an empty text instead of a reference that ends in "$".
    if (!dataSetName || !*dataSetName)
        return "";
    // Domain D, node LLN0 and data set Events give "D/LLN0$Events".
    return domainName(deviceOf(ln)) + "/" + ln->name + "$" + dataSetName;
}

ModelNode* asNode(LogicalNode* ln)
{
    return reinterpret_cast<ModelNode*>(ln);
}

} // namespace

// Keeps the configuration twice: in the fields of the block, as passed in, and in the attribute
// tree that clients browse. A change to one does not reach the other by itself. The parent must
// already belong to a device that is in a model, since both are needed for the references and for
// the list.
extern "C" ReportControlBlock* ReportControlBlock_create(const char* name, LogicalNode* parent,
                                                         const char* rptId, bool isBuffered,
                                                         const char* dataSetName,
                                                         uint32_t confRev, uint8_t trgOps,
                                                         uint8_t options, uint32_t bufTm,
                                                         uint32_t intgPd)
{
    if (!name || !parent)
        return nullptr;
    // The braces zero the fields not assigned below, so the block starts without a sibling or
    // attributes.
    auto* rcb = new ReportControlBlock{};
    rcb->name = copyText(name);
    rcb->parent = parent;
    rcb->rptId = copyText(rptId);
    rcb->buffered = isBuffered;
    rcb->dataSetName = copyText(dataSetName);
    rcb->confRev = confRev;
    rcb->trgOps = trgOps;
    rcb->options = options;
    rcb->bufferTime = bufTm;
    rcb->intPeriod = intgPd;

    // Buffering decides both the constraint, BR or RP, and the table; the two must go together, as
    // clients expect the layout that belongs to the constraint.
    DataAttribute* attrs = newDetachedAttribute(
        isBuffered ? block(name, IEC61850_FC_BR, kBrcbParts) : block(name, IEC61850_FC_RP, kUrcbParts),
        asNode(parent));
    // The block owns the tree from here on, and freeControlBlocks releases it with the block.
    rcb->attributes = attrs;
    // Without an identifier of its own the block reports under its reference.
    part(attrs, "RptID")
        ->setText(rptId ? std::string(rptId)
                        : domainName(deviceOf(parent)) + "/" +
                              itemIdOf({parent, attrs->fc, reinterpret_cast<ModelNode*>(attrs)}));
    // The attribute gets the full reference, while rcb->dataSetName keeps the short name.
    part(attrs, "DatSet")->setText(dataSetObjectName(parent, dataSetName));
    part(attrs, "ConfRev")->setUnsigned(confRev);
    // The field keeps the flags in RPT_OPT_* numbering; the attribute holds them shifted by one
    // bit.
    setFlagBits(part(attrs, "OptFlds"), options);
    part(attrs, "BufTm")->setUnsigned(bufTm);
    setFlagBits(part(attrs, "TrgOps"), trgOps);
    part(attrs, "IntgPd")->setUnsigned(intgPd);

    IedModel* model = deviceOf(parent)->model;
    // Blocks hang in one list per model, not under their logical node. Adding comes last, so the
    // list never holds a block whose attributes are incomplete.
    appendToList(model->rcbs, rcb);
    return rcb;
}

// Follows the same steps as ReportControlBlock_create and has the same need for a parent already
// placed in a model. Without an appId the GoID attribute stays empty; no reference is put in its
// place.
extern "C" GSEControlBlock* GSEControlBlock_create(const char* name, LogicalNode* parent,
                                                   const char* appId, const char* dataSet,
                                                   uint32_t confRev, bool fixedOffs,
                                                   int minTime, int maxTime)
{
    if (!name || !parent)
        return nullptr;
    auto* gse = new GSEControlBlock{};
    gse->name = copyText(name);
    gse->parent = parent;
    gse->appId = copyText(appId);
    gse->dataSetName = copyText(dataSet);
    gse->confRev = confRev;
    gse->fixedOffs = fixedOffs;
    gse->minTime = minTime;
    gse->maxTime = maxTime;

    DataAttribute* attrs = newDetachedAttribute(block(name, IEC61850_FC_GO, kGoCbParts), asNode(parent));
    gse->attributes = attrs;
    part(attrs, "GoID")->setText(appId ? appId : "");
    part(attrs, "DatSet")->setText(dataSetObjectName(parent, dataSet));
    part(attrs, "ConfRev")->setUnsigned(confRev);
    // The address, priority and APPID start from the publisher defaults. VID is not set here and
    // keeps the 0 that leafValue gives an unsigned value.
    part(attrs, "DstAddress.Addr")->setOctets(kDefaultGooseAddress, sizeof kDefaultGooseAddress);
    part(attrs, "DstAddress.PRIORITY")->setUnsigned(kDefaultGoosePriority);
    part(attrs, "DstAddress.APPID")->setUnsigned(kDefaultGooseAppId);
    // The attribute is unsigned, so a negative time is shown as 0: a minTime of -1 reads as
    // MinTime 0, while gse->minTime keeps the -1.
    part(attrs, "MinTime")->setUnsigned(minTime > 0 ? minTime : 0);
    part(attrs, "MaxTime")->setUnsigned(maxTime > 0 ? maxTime : 0);
    part(attrs, "FixedOffs")->setBoolean(fixedOffs);

    appendToList(deviceOf(parent)->model->gseCBs, gse);
    return gse;
}

// Takes no name, because the block is called SGCB in every logical node that has one. The
// attributes not set here, such as EditSG and CnfEdit, keep their type defaults.
extern "C" SettingGroupControlBlock* SettingGroupControlBlock_create(LogicalNode* parent,
                                                                     uint8_t actSG,
                                                                     uint8_t numOfSGs)
{
    if (!parent)
        return nullptr;
    auto* sgcb = new SettingGroupControlBlock{};
    sgcb->parent = parent;
    sgcb->actSG = actSG;
    sgcb->numOfSGs = numOfSGs;

    DataAttribute* attrs = newDetachedAttribute(block("SGCB", IEC61850_FC_SP, kSgcbParts), asNode(parent));
    sgcb->attributes = attrs;
    part(attrs, "NumOfSG")->setUnsigned(numOfSGs);
    part(attrs, "ActSG")->setUnsigned(actSG);

    appendToList(deviceOf(parent)->model->sgcbs, sgcb);
    return sgcb;
}

namespace iec61850 {

namespace {

// Takes the list head by reference and leaves it null, so a second call finds nothing to free.
template <typename Block, typename FreeTexts> void freeBlocks(Block*& list, FreeTexts freeTexts)
{
    while (list) {
        // Read before the delete, as the link is inside the block being freed.
        Block* next = list->sibling;
        freeNodeTree(reinterpret_cast<ModelNode*>(list->attributes));
        // Has to run before the delete, because it reads the text pointers from the block.
        freeTexts(list);
        delete list;
        list = next;
    }
}

} // namespace

// The texts go back with free() and the blocks with delete, matching how each was allocated;
// mixing the two would be undefined. free() accepts null, so an absent text needs no check.
void freeControlBlocks(IedModel* model)
{
    freeBlocks(model->rcbs, [](ReportControlBlock* rcb) {
        free(rcb->name);
        free(rcb->rptId);
        free(rcb->dataSetName);
    });
    freeBlocks(model->gseCBs, [](GSEControlBlock* gse) {
        free(gse->name);
        free(gse->appId);
        free(gse->dataSetName);
    });
    // This block type has no texts of its own, so the callback is empty and just the tree and the
    // block are released.
    freeBlocks(model->sgcbs, [](SettingGroupControlBlock*) {});
}

} // namespace iec61850
