/*
 * Turns value updates, timer deadlines and interrogations into reports for the client that holds a
 * block. Updates add trigger reasons per data-set member to `batch`; at batch end these move to
 * `pending` with a snapshot of the member's value, and flushPending sends them at once, when the
 * buffer time ends, or when a member is touched again. Integrity and general interrogation read
 * the whole data set instead, but go through the same send(). The update callbacks take no lock
 * here and rely on the caller holding the model lock, while runDue takes it itself.
 */
#include "report/report_engine.h"

#include "hal_time.h"
#include "mms/mms_initiate.h"
#include "mms/mms_peer.h"

#include <algorithm>

namespace iec61850::report {

namespace {

// The reason an update gives under the attribute's and the block's
// trigger options: a change where changes count, else a plain update.
uint8_t reasonFor(uint8_t attributeTrgOps, bool changed, uint8_t blockTrgOps)
{
    const uint8_t allowed = attributeTrgOps & blockTrgOps;
    uint8_t reason = 0;
    if (changed)
        reason = allowed & (TRG_OPT_DATA_CHANGED | TRG_OPT_QUALITY_CHANGED);
    // Example: the attribute allows data change and data update, the block just data update. A
    // changed value then finds no change bit in `allowed` and is still reported, as an update.
    if (!reason)
        reason = allowed & TRG_OPT_DATA_UPDATE;
    return reason;
}

// The header of the block's next report.
ReportHeader headerOf(const ReportBlock& b)
{
    ReportHeader h;
    h.rptId = b.attribute("RptID")->text();
    if (h.rptId.empty()) // an empty RptID stands for the block itself
        h.rptId = b.reference();
    const MmsValue* optFlds = b.attribute("OptFlds");
    // Bit n of the bit string becomes bit n of the mask, so bit 3 sets 0x0008. Bit 0 is skipped,
    // and a string shorter than kOptFldsBits is not read past its end.
    for (int bit = 1; bit < kOptFldsBits && bit < optFlds->bitCount(); ++bit)
        if (optFlds->getBit(bit))
            h.optFlds |= uint16_t(1u << bit);
    h.sqNum = uint32_t(b.attribute("SqNum")->getUnsigned());
    h.timeOfEntryMs = Hal_getTimeInMs();
    h.datSet = b.attribute("DatSet")->text();
    // Only a proposal: send() stores it in the block, so anyReportFits can build a header without
    // using up an id.
    h.entryId = b.entryId + 1;
    h.confRev = uint32_t(b.attribute("ConfRev")->getUnsigned());
    return h;
}

size_t maxPduOf(const mms::Peer& peer)
{
    return peer.maxPduSize ? peer.maxPduSize : mms::kMaxPduSize;
}

} // namespace

// Returns null when the block has no child of that name; writeAttribute relies on this to refuse
// the write.
MmsValue* ReportBlock::attribute(const char* name) const
{
    auto* child = reinterpret_cast<DataAttribute*>(
        ModelNode_getChild(reinterpret_cast<ModelNode*>(rcb->attributes), name));
    return child ? leafValue(child) : nullptr;
}

std::string ReportBlock::reference() const
{
    const VariableRef self{rcb->parent, rcb->buffered ? IEC61850_FC_BR : IEC61850_FC_RP,
                           reinterpret_cast<ModelNode*>(rcb->attributes)};
    return domainName(deviceOf(rcb->parent)) + "/" + itemIdOf(self);
}

ReportEngine::ReportEngine(mms::Device& device)
    : device_(device), timer_([this](int64_t now) { return runDue(now); })
{
    for (ReportControlBlock* rcb = device.model()->rcbs; rcb; rcb = rcb->sibling) {
        // Held by unique_ptr so that the raw pointers in byRoot_ stay valid when the vector grows.
        blocks_.push_back(std::make_unique<ReportBlock>(rcb));
        byRoot_[reinterpret_cast<ModelNode*>(rcb->attributes)] = blocks_.back().get();
    }
    auto writer = [this](const VariableRef& ref, const MmsValue& value, mms::Peer& peer) {
        return write(ref, value, peer);
    };
    // Buffered blocks share the writer, because write() itself turns them away.
    device.setBlockWriter(IEC61850_FC_RP, writer);
    device.setBlockWriter(IEC61850_FC_BR, writer);
    device.addUpdateObserver(
        [this](DataAttribute* attribute, bool changed) { valueUpdated(attribute, changed); });
    device.addBatchEndObserver([this] { batchEnd(); });
    device.setListUseCheck([this](const mms::NamedList& list) {
        return std::any_of(blocks_.begin(), blocks_.end(),
                           [&](const auto& b) { return namesList(*b, list); });
    });
    device.addPeerClosedHandler([this](mms::Peer& peer) {
        {
            std::lock_guard<std::recursive_mutex> hold(device_.modelLock());
            peerClosed(peer);
        }
        // Nothing posts to it any more; its sender may still wait on the
        // socket, so not under the lock.
        peer.outbox.stop();
    });
}

ReportBlock* ReportEngine::blockOf(const VariableRef& ref)
{
    // The block's attributes hang off its root attribute, whose parent is
    // the logical node.
    const ModelNode* node = ref.node;
    // Climbs to the node directly below the logical node. For a reference to a block's OptFlds,
    // one step up reaches the block's root, which is the key in byRoot_.
    while (node && node->parent && node->parent != reinterpret_cast<ModelNode*>(ref.ln))
        node = node->parent;
    auto it = byRoot_.find(node);
    return it == byRoot_.end() ? nullptr : it->second;
}

void ReportEngine::valueUpdated(DataAttribute* attribute, bool changed)
{
    if (enabledCount_ == 0)
        return;
    for (auto& bp : blocks_) {
        ReportBlock& b = *bp;
        if (!b.enabled)
            continue;
        // A member naming a structure is listed under each of its matching leaves, and one leaf
        // can belong to several members.
        auto it = b.membersOfLeaf.find(attribute);
        if (it == b.membersOfLeaf.end())
            continue;
        const uint8_t reason = reasonFor(attribute->triggerOptions, changed, b.trgOps);
        if (!reason)
            continue;
        for (uint32_t m : it->second) {
            // A zero in `batch` means the member is not yet listed. If two leaves of member 2
            // change in one batch, batchTouched holds 2 once and batch[2] holds both reasons.
            if (!b.batch[m])
                b.batchTouched.push_back(m);
            b.batch[m] |= reason;
        }
    }
}

// One update batch is over: each member it touched joins the block's
// buffer; a member already waiting there sends the buffer first, so one
// batch never merges with the one before it.
void ReportEngine::batchEnd()
{
    if (enabledCount_ == 0)
        return;
    const int64_t now = steadyMs();
    bool wake = false;
    for (auto& bp : blocks_) {
        ReportBlock& b = *bp;
        if (!b.enabled || b.batchTouched.empty())
            continue;
        // With bufTm 100, a batch at 0 and another at 40 that both touch member 0 give two
        // reports: the first leaves at 40, the second gets the deadline 140. One shared member is
        // enough to flush the whole buffer.
        const bool clash = std::any_of(b.batchTouched.begin(), b.batchTouched.end(),
                                       [&](uint32_t m) { return b.pending[m] != 0; });
        if (clash)
            flushPending(b);
        for (uint32_t m : b.batchTouched) {
            b.pending[m] |= b.batch[m];
            b.batch[m] = 0;
            // Read at batch end, so the report carries the value as this batch left it, even if it
            // changes before the buffer is sent.
            b.snapshot[m] = readVariable(b.members[m].ref);
        }
        b.batchTouched.clear();
        // The first batch sets the deadline and later ones do not extend it: with bufTm 100,
        // batches at 0 and 60 without a common member leave together at 100.
        if (!b.bufferRunning) {
            b.bufferRunning = true;
            b.bufferDeadline = now + b.bufTm;
        }
        if (b.bufTm == 0)
            flushPending(b);
        else
            wake = true;
    }
    if (wake)
        timer_.wake();
}

int64_t ReportEngine::runDue(int64_t now)
{
    std::lock_guard<std::recursive_mutex> hold(device_.modelLock());
    int64_t next = DeadlineThread::kNoDeadline;
    for (auto& bp : blocks_) {
        ReportBlock& b = *bp;
        if (!b.enabled)
            continue;
        if (b.bufferRunning && now >= b.bufferDeadline)
            flushPending(b);
        if (b.intgPd > 0 && (b.trgOps & TRG_OPT_INTEGRITY)) {
            if (now >= b.nextIntegrity) {
                // reportAll flushes the waiting events first, which also stops the buffer, so no
                // buffer deadline remains for this block below.
                reportAll(b, TRG_OPT_INTEGRITY);
                // Counted from now, not from the missed deadline: a period of 1000 due at 5000 but
                // run at 5030 is next due at 6030.
                b.nextIntegrity = now + b.intgPd;
            }
            next = std::min(next, b.nextIntegrity);
        }
        if (b.bufferRunning)
            next = std::min(next, b.bufferDeadline);
    }
    return next;
}

void ReportEngine::flushPending(ReportBlock& b)
{
    if (!b.bufferRunning)
        return;
    std::vector<ReportEntry> entries;
    for (size_t m = 0; m < b.members.size(); ++m)
        if (b.pending[m] && b.snapshot[m])
            entries.push_back({m, &b.members[m].reference, b.snapshot[m].get(), b.pending[m]});
    // The entries point into `snapshot`, so encoding has to finish before the values are reset
    // below.
    if (!entries.empty())
        send(b, entries);
    std::fill(b.pending.begin(), b.pending.end(), 0);
    for (auto& v : b.snapshot)
        v.reset();
    b.bufferRunning = false;
}

// General interrogation and integrity: every member, waiting events first.
void ReportEngine::reportAll(ReportBlock& b, uint8_t reason)
{
    flushPending(b);
    std::vector<MmsValuePtr> values;
    std::vector<ReportEntry> entries;
    values.reserve(b.members.size());
    for (size_t m = 0; m < b.members.size(); ++m) {
        // Unresolved members are left out but still count in the index, since `m` is the position
        // in the full data set.
        if (!b.members[m].ref)
            continue;
        values.push_back(readVariable(b.members[m].ref));
        entries.push_back({m, &b.members[m].reference, values.back().get(), reason});
    }
    if (!entries.empty())
        send(b, entries);
}

// Whether some report of the block fits the association's PDU: the
// header and at least one member, in segments if need be.
bool ReportEngine::anyReportFits(const ReportBlock& b, const mms::Peer& peer)
{
    // Tries one single-member report after another until one encodes; an empty result means it
    // does not fit. A data set without resolved members therefore fails, and setEnabled refuses
    // the block.
    const ReportHeader h = headerOf(b);
    for (size_t m = 0; m < b.members.size(); ++m) {
        if (!b.members[m].ref)
            continue;
        const MmsValuePtr value = readVariable(b.members[m].ref);
        const ReportEntry entry{m, &b.members[m].reference, value.get(), TRG_OPT_GI};
        if (!encodeReport(h, b.members.size(), {entry}, maxPduOf(peer)).empty())
            return true;
    }
    return false;
}

void ReportEngine::send(ReportBlock& b, const std::vector<ReportEntry>& entries)
{
    if (!b.owner)
        return;
    // One header, and so one SqNum, serves all segments of the report. The number advances even if
    // the outbox drops a PDU, and goes from 255 to 0.
    const ReportHeader h = headerOf(b);
    b.entryId = h.entryId;
    // The sender thread starts with the first report, so an association that receives none does
    // not have one.
    b.owner->outbox.start(b.owner->sendUnconfirmed);
    for (auto& pdu : encodeReport(h, b.members.size(), entries, maxPduOf(*b.owner)))
        b.owner->outbox.post(std::move(pdu));
    // SqNum of an unbuffered block is INT8U.
    b.attribute("SqNum")->setUnsigned((h.sqNum + 1) & 0xFF);
}

} // namespace iec61850::report
