// Writes to report control block attributes, with the rules of unbuffered
// reporting: a block belongs to the association that reserved it; only
// RptEna, GI and Resv change while it is enabled; ConfRev and SqNum are
// read-only.
#include "report/report_engine.h"

#include "mms/mms_peer.h"
#include "mms/named_variable_lists.h"

#include <algorithm>

namespace iec61850::report {

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// TrgOps bit n + 1 is TRG_OPT_* bit n.
uint8_t trgOpsOf(const MmsValue& bits)
{
    uint8_t flags = 0;
    for (int n = 0; n < 5 && n + 1 < bits.bitCount(); ++n)
        if (bits.getBit(n + 1))
            flags |= uint8_t(1u << n);
    return flags;
}

// Every basic attribute under a member, with its functional constraint.
template <typename Visit> void forEachLeaf(const ModelNode* node, FunctionalConstraint fc, Visit visit)
{
    for (const ModelNode* c = node->firstChild; c; c = c->sibling) {
        if (c->modelType == DataAttributeModelType) {
            auto* da = reinterpret_cast<const DataAttribute*>(c);
            if (fc != IEC61850_FC_NONE && da->fc != fc)
                continue;
            if (da->type != IEC61850_CONSTRUCTED) {
                visit(da);
                continue;
            }
        }
        forEachLeaf(c, fc, visit);
    }
}

template <typename Visit> void forEachMemberLeaf(const VariableRef& ref, Visit visit)
{
    const ModelNode* node = ref.node ? ref.node : reinterpret_cast<const ModelNode*>(ref.ln);
    if (node->modelType == DataAttributeModelType &&
        reinterpret_cast<const DataAttribute*>(node)->type != IEC61850_CONSTRUCTED) {
        visit(reinterpret_cast<const DataAttribute*>(node));
        return;
    }
    forEachLeaf(node, ref.fc, visit);
}

} // namespace

DataAccessError ReportEngine::write(const VariableRef& ref, const MmsValue& value, mms::Peer& peer)
{
    ReportBlock* b = blockOf(ref);
    if (!b)
        return DataAccessError::ObjectNonExistent;
    // Buffered reporting is not served: such a block can be read, not used.
    if (b->rcb->buffered)
        return DataAccessError::ObjectAccessUnsupported;
    // The attributes one by one; the whole block is not written at once.
    if (!ref.node || ref.node->parent == reinterpret_cast<ModelNode*>(ref.ln))
        return DataAccessError::ObjectAccessDenied;
    return writeAttribute(*b, ref, value, peer);
}

DataAccessError ReportEngine::writeAttribute(ReportBlock& b, const VariableRef& ref,
                                             const MmsValue& value, mms::Peer& peer)
{
    const std::string_view name = ref.node->name;
    MmsValue* stored = b.attribute(ref.node->name);
    if (!stored)
        return DataAccessError::ObjectNonExistent;
    if (isOneOf(name, {"ConfRev", "SqNum"}))
        return DataAccessError::ObjectAccessDenied;
    if (b.owner && b.owner != &peer)
        return DataAccessError::TemporarilyUnavailable;
    if (const DataAccessError e = checkWrittenValue(ref, value); e != DataAccessError::Success)
        return e;

    if (name == "Resv") {
        if (value.getBoolean()) {
            b.owner = &peer;
        } else {
            if (b.enabled)
                return DataAccessError::TemporarilyUnavailable;
            b.owner = nullptr;
        }
        stored->setBoolean(b.owner != nullptr);
        return DataAccessError::Success;
    }
    if (name == "RptEna")
        return setEnabled(b, value.getBoolean(), peer);
    if (name == "GI") {
        // Accepted at any time; only an enabled block answers with a report.
        if (value.getBoolean() && b.enabled && (b.trgOps & TRG_OPT_GI))
            reportAll(b, TRG_OPT_GI);
        return DataAccessError::Success;
    }
    if (b.enabled)
        return DataAccessError::TemporarilyUnavailable;
    const DataAccessError e = writeConfiguration(b, name, value, peer);
    if (e == DataAccessError::Success && !b.owner) {
        // Setting up a block reserves it, so no other client changes it
        // underneath.
        b.owner = &peer;
        b.attribute("Resv")->setBoolean(true);
    }
    return e;
}

DataAccessError ReportEngine::writeConfiguration(ReportBlock& b, std::string_view name,
                                                 const MmsValue& value, mms::Peer& peer)
{
    MmsValue* stored = b.attribute(std::string(name).c_str());
    if (name == "DatSet" && value.text() != stored->text()) {
        std::vector<Member> members;
        if (!value.text().empty() && !resolveDataSet(value.text(), peer, members))
            return DataAccessError::ObjectValueInvalid;
        stored->setText(value.text());
        MmsValue* confRev = b.attribute("ConfRev");
        confRev->setUnsigned(confRev->getUnsigned() + 1);
        return DataAccessError::Success;
    }
    if (!stored->assign(value))
        return DataAccessError::TypeInconsistent;
    if (name == "OptFlds") {
        // An unbuffered block has neither buffer overflow nor entry ids.
        stored->setBit(kOptBufOvfl, false);
        stored->setBit(kOptEntryId, false);
    }
    return DataAccessError::Success;
}

// Resolves a DatSet reference ("ANIEDMONT/LLN0$dsMeasure", or "@name" for
// a list of the association).
bool ReportEngine::resolveDataSet(std::string_view reference, mms::Peer& peer,
                                  std::vector<Member>& members)
{
    using mms::ListScope;
    std::vector<DataSetMember> found;
    const mms::NamedList* list = nullptr;
    if (!reference.empty() && reference.front() == '@') {
        list = device_.namedLists().find(ListScope::Association, {}, reference.substr(1), &peer);
        if (!list)
            return false;
    } else {
        const size_t slash = reference.find('/');
        const LogicalDevice* ld =
            slash == std::string_view::npos ? nullptr
                                            : findDomain(device_.model(), reference.substr(0, slash));
        if (!ld)
            return false;
        const std::string_view itemId = reference.substr(slash + 1);
        if (const DataSet* ds = findDataSet(ld, itemId))
            found = dataSetMembers(ds);
        else if (!(list = device_.namedLists().find(ListScope::Domain, reference.substr(0, slash),
                                                    itemId, &peer)))
            return false;
    }
    if (list)
        found = list->members;
    members.clear();
    for (const DataSetMember& m : found)
        members.push_back({m.domainId + "/" + m.itemId, m.ref});
    return true;
}

DataAccessError ReportEngine::setEnabled(ReportBlock& b, bool enable, mms::Peer& peer)
{
    MmsValue* rptEna = b.attribute("RptEna");
    if (!enable) {
        disable(b);
        return DataAccessError::Success;
    }
    if (b.enabled)
        return DataAccessError::Success;
    const std::string datSet = b.attribute("DatSet")->text();
    if (datSet.empty() || !resolveDataSet(datSet, peer, b.members))
        return DataAccessError::ObjectAttributeInconsistent;
    // A block that could never send a report is not enabled silently.
    if (!anyReportFits(b, peer))
        return DataAccessError::ObjectAttributeInconsistent;

    b.owner = &peer;
    b.attribute("Resv")->setBoolean(true);
    b.trgOps = trgOpsOf(*b.attribute("TrgOps"));
    b.bufTm = uint32_t(b.attribute("BufTm")->getUnsigned());
    b.intgPd = uint32_t(b.attribute("IntgPd")->getUnsigned());
    b.membersOfLeaf.clear();
    for (uint32_t m = 0; m < b.members.size(); ++m)
        if (b.members[m].ref)
            forEachMemberLeaf(b.members[m].ref,
                              [&](const DataAttribute* da) { b.membersOfLeaf[da].push_back(m); });
    const size_t n = b.members.size();
    b.batch.assign(n, 0);
    b.batchTouched.clear();
    b.pending.assign(n, 0);
    b.snapshot.clear();
    b.snapshot.resize(n);
    b.bufferRunning = false;
    b.nextIntegrity = steadyMs() + b.intgPd;
    b.attribute("SqNum")->setUnsigned(0);
    b.enabled = true;
    rptEna->setBoolean(true);
    ++enabledCount_;
    timer_.wake();
    return DataAccessError::Success;
}

// Events still waiting are dropped with the enable state.
void ReportEngine::disable(ReportBlock& b)
{
    if (!b.enabled)
        return;
    b.enabled = false;
    b.attribute("RptEna")->setBoolean(false);
    b.membersOfLeaf.clear();
    b.snapshot.clear();
    b.bufferRunning = false;
    --enabledCount_;
}

void ReportEngine::peerClosed(mms::Peer& peer)
{
    for (auto& bp : blocks_) {
        if (bp->owner != &peer)
            continue;
        disable(*bp);
        bp->owner = nullptr;
        bp->attribute("Resv")->setBoolean(false);
    }
    device_.namedLists().dropAssociation(&peer);
}

// Whether the block's DatSet names the list: "LD/LLN0$name" for a domain
// list, "@name" for a list of the association that holds the block.
bool ReportEngine::namesList(const ReportBlock& b, const mms::NamedList& list) const
{
    const std::string& datSet = b.attribute("DatSet")->text();
    switch (list.scope) {
    case mms::ListScope::Domain:
        return datSet == list.domainId + "/" + list.name;
    case mms::ListScope::Association:
        return b.owner && b.owner == list.owner && datSet == "@" + list.name;
    case mms::ListScope::Vmd:
        break;
    }
    return false;
}

} // namespace iec61850::report
