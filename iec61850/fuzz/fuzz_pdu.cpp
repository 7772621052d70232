// Fuzzes what a peer controls: TPDUs, the connect path through session,
// presentation, ACSE and initiate, and MMS requests on an association.
// The first input byte picks the entry.
#include "iec61850_server.h"
#include "iso/acse.h"
#include "iso/cotp.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "mms/mms_device.h"
#include "mms/mms_dispatch.h"
#include "mms/mms_initiate.h"
#include "server/association.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace iec61850;

// The data set entries must spell variables this function creates: "GGIO1$MX$AnIn" is logical
// node, functional constraint and data object, joined by $. Renaming a node here means changing
// its entry and the name in the read seed.
IedModel* buildModel()
{
    IedModel* model = IedModel_create("FZ");
    LogicalDevice* ld = LogicalDevice_create("LD", model); // domain "FZLD"
    LogicalNode* lln0 = LogicalNode_create("LLN0", ld);
    CDC_ENS_create("Mod", reinterpret_cast<ModelNode*>(lln0), 0);
    LogicalNode* ggio = LogicalNode_create("GGIO1", ld);
    ModelNode* node = reinterpret_cast<ModelNode*>(ggio);
    CDC_MV_create("AnIn", node, CDC_OPTION_DESC_UNICODE, false);
    CDC_SPC_create("SPCSO", node, 0, CDC_CTL_MODEL_DIRECT_NORMAL);
    CDC_ASG_create("SetV", node, 0, true);
    DataSet* ds = DataSet_create("ds", lln0);
    DataSetEntry_create(ds, "GGIO1$MX$AnIn", -1, nullptr);
    DataSetEntry_create(ds, "GGIO1$ST$SPCSO", -1, nullptr);
    ReportControlBlock_create("urcb", lln0, nullptr, false, "ds", 1, 0x15, 0xFF, 50, 0);
    return model;
}

// Built on first use and kept for the whole process, so whatever one input changes in the model is
// still there for the next.
mms::Device& device()
{
    static mms::Device d(buildModel());
    return d;
}

// Wraps from the inside out: initiate request, AARQ, presentation connect, session connect. The 3
// given to aarq is the one fuzzAssociated gives to userData.
std::vector<uint8_t> connectTsdu()
{
    return session::connect(
        presentation::connectRequest(acse::aarq(3, mms::initiateRequest(65000))));
}

void fuzzTpdu(const uint8_t* data, size_t size)
{
    cotp::Tpdu t;
    if (!cotp::parseTpdu(data, size, t))
        return;
    // A negotiated code of 0 falls back to 7, so connectConfirm gets a nonzero code.
    if (t.type == cotp::TpduType::ConnectRequest)
        cotp::connectConfirm(t, 1, cotp::negotiateSizeCode(t) ? cotp::negotiateSizeCode(t) : 7);
    if (t.type == cotp::TpduType::Data) {
        cotp::Reassembler r(1024);
        r.add(t);
    }
}

void fuzzConnect(const uint8_t* data, size_t size)
{
    Association a(device());
    a.onTsdu(data, size);
}

// Connects first with a well-formed TSDU, then feeds the same bytes in three ways: straight to the
// MMS handler, wrapped as session and presentation user data, and bare as a TSDU. The first two
// let mutated bytes reach MMS without having to form a valid envelope themselves.
void fuzzAssociated(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> connect = connectTsdu();
    Association a(device());
    a.onTsdu(connect.data(), connect.size());
    mms::handlePdu(device(), a.negotiated(), a.peer(), data, size);
    std::vector<uint8_t> wrapped = session::dataTransfer(
        presentation::userData(3, std::vector<uint8_t>(data, data + size)));
    a.onTsdu(wrapped.data(), wrapped.size());
    a.onTsdu(data, size);
}

} // namespace

// The entry byte is taken modulo 3, so 5 runs fuzzAssociated just as 2 does. An input of one byte
// runs its entry with an empty body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 3) {
    case 0:
        fuzzTpdu(data + 1, size - 1);
        break;
    case 1:
        fuzzConnect(data + 1, size - 1);
        break;
    default:
        fuzzAssociated(data + 1, size - 1);
        break;
    }
    return 0;
}
