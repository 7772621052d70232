/*
 * Publishes GOOSE control blocks and handles client writes to them. Writes come in through the
 * device's block writer; enabling a block encodes its data set, opens the shared link if needed
 * and starts one publisher thread. That thread sleeps until a block is due or a value has changed,
 * collects frames under the model lock and the publisher lock, and sends them with neither held.
 * Block state and the changed_ and stopping_ flags are shared under lock_, which is taken after
 * the model lock wherever both are needed.
 */
#include "goose/goose_service.h"

#include "goose/retransmission.h"
#include "hal_time.h"
#include "mms/mms_data.h"
#include "model/mms_value_type.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace iec61850::goose {

namespace {

// Due times use the steady clock, so setting the system time neither delays nor bunches
// repetitions. The time of change that goes into the PDU comes from Hal_getTimeInMs instead.
uint64_t steadyMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// State and sequence numbers roll over to 1; 0 is never sent again.
uint32_t following(uint32_t n)
{
    return n == UINT32_MAX ? 1 : n + 1;
}

// The path is relative to the block and uses dots, as in "DstAddress.VID". Callers dereference the
// result at once, so it must name an existing leaf.
MmsValue* attribute(const GSEControlBlock* gcb, const char* path)
{
    return leafValue(reinterpret_cast<DataAttribute*>(
        ModelNode_getChild(reinterpret_cast<ModelNode*>(gcb->attributes), path)));
}

// For a block gcb1 in LLN0 of domain ANIEDMONT this gives "ANIEDMONT/LLN0$GO$gcb1".
std::string gocbReference(const GSEControlBlock* gcb)
{
    return domainName(deviceOf(gcb->parent)) + "/" + gcb->parent->name + "$GO$" + gcb->name;
}

// The members of the data set that DatSet names ("ANIEDMONT/LLN0$ds");
// false when it names none or one of its members names nothing.
bool resolveMembers(const GSEControlBlock* gcb, std::vector<DataSetMember>& members)
{
    // The text before the first slash is the domain and the rest names the data set within it.
    // When a member names nothing, members stays filled although the result is false, so callers
    // use it only after true.
    members.clear();
    const std::string& ref = attribute(gcb, "DatSet")->text();
    const size_t slash = ref.find('/');
    if (slash == std::string::npos)
        return false;
    const LogicalDevice* ld = findDomain(deviceOf(gcb->parent)->model, ref.substr(0, slash));
    const DataSet* ds = ld ? findDataSet(ld, ref.substr(slash + 1)) : nullptr;
    if (!ds)
        return false;
    members = dataSetMembers(ds);
    for (const DataSetMember& m : members)
        if (!m.ref)
            return false;
    return true;
}

// Joins the members' values in data set order without an outer element. Each ref is dereferenced,
// so the list must have passed resolveMembers, and the model lock must be held while values are
// read.
std::vector<uint8_t> encodeMembers(const std::vector<DataSetMember>& members)
{
    ber::Writer w;
    for (const DataSetMember& m : members)
        mms::writeData(w, *readVariable(m.ref));
    return w.take();
}

GooseAddress addressOf(const GSEControlBlock* gcb)
{
    GooseAddress a;
    const std::vector<uint8_t>& mac = attribute(gcb, "DstAddress.Addr")->octets();
    // Copies at most six octets; a shorter address leaves the remaining ones zero.
    std::memcpy(a.mac, mac.data(), std::min(mac.size(), sizeof a.mac));
    a.priority = static_cast<uint8_t>(attribute(gcb, "DstAddress.PRIORITY")->getUnsigned());
    a.vlanId = static_cast<uint16_t>(attribute(gcb, "DstAddress.VID")->getUnsigned());
    a.appId = static_cast<uint16_t>(attribute(gcb, "DstAddress.APPID")->getUnsigned());
    return a;
}

void say(const std::string& line)
{
    printf("GOOSE: %s\n", line.c_str());
    fflush(stdout);
}

} // namespace

// blocks_ is filled here and not resized afterwards, so the pointers blockOf hands out stay valid.
// Both callbacks capture this and need the service alive whenever the device calls them.
GooseService::GooseService(IedModel* model, mms::Device& device) : device_(device)
{
    std::vector<DataSetMember> members;
    for (GSEControlBlock* gcb = model->gseCBs; gcb; gcb = gcb->sibling) {
        // A block whose data set cannot be resolved needs commissioning.
        attribute(gcb, "NdsCom")->setBoolean(!resolveMembers(gcb, members));
        Block b;
        b.gcb = gcb;
        blocks_.push_back(std::move(b));
    }
    device.setBlockWriter(IEC61850_FC_GO,
                          [this](const VariableRef& ref, const MmsValue& value, mms::Peer&) {
                              return write(ref, value);
                          });
    device.addUpdateObserver([this](DataAttribute*, bool changed) {
        if (changed)
            valuesChanged();
    });
}

GooseService::~GooseService()
{
    stop();
}

// The thread is joined with no lock held, because it needs both locks to finish a pass. Only then
// are the blocks disabled and the link closed, so no send can be using it.
void GooseService::stop()
{
    {
        // Set under the lock, so the thread cannot miss it between testing the flag and going to
        // sleep.
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::recursive_mutex> model(device_.modelLock());
    std::lock_guard<std::mutex> hold(lock_);
    for (Block& b : blocks_) {
        b.enabled = false;
        attribute(b.gcb, "GoEna")->setBoolean(false);
    }
    link_.close();
    // Cleared so that a later enable can start a new thread.
    stopping_ = false;
}

// Leaves the comparison to the publisher thread and just raises a flag. Several changes before
// that thread wakes cost one comparison.
void GooseService::valuesChanged()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!thread_.joinable())
            return; // nothing was ever enabled
        changed_ = true;
    }
    wake_.notify_all();
}

// Climbs from the node through its parents until it meets the attributes node of a block; null
// when none is met.
GooseService::Block* GooseService::blockOf(const ModelNode* node)
{
    for (const ModelNode* n = node; n; n = n->parent)
        for (Block& b : blocks_)
            if (n == reinterpret_cast<const ModelNode*>(b.gcb->attributes))
                return &b;
    return nullptr;
}

// Accepts direct children of the block only, so a leaf such as DstAddress.VID is denied. GoEna is
// handled before the enabled check, since an enabled block must still accept being switched off;
// GoID and DatSet are refused until then.
DataAccessError GooseService::write(const VariableRef& ref, const MmsValue& value)
{
    Block* b = blockOf(ref.node);
    // Only GoEna, GoID and DatSet are the client's; the rest is configuration.
    if (!b || !ref.node || ref.node->parent != reinterpret_cast<ModelNode*>(b->gcb->attributes))
        return DataAccessError::ObjectAccessDenied;
    const std::string name = ref.node->name;
    MmsValue* target = attribute(b->gcb, name.c_str());
    if (name != "GoEna" && name != "GoID" && name != "DatSet")
        return DataAccessError::ObjectAccessDenied;
    if (const DataAccessError e = checkWrittenValue(ref, value); e != DataAccessError::Success)
        return e;
    if (name == "GoEna")
        return enable(*b, value.getBoolean());
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (b->enabled)
            return DataAccessError::TemporarilyUnavailable;
    }
    if (name == "GoID") {
        target->setText(value.text());
        return DataAccessError::Success;
    }
    // Writing the same reference again must not raise ConfRev.
    if (target->text() == value.text())
        return DataAccessError::Success;
    const std::string before = target->text();
    // The new text has to be stored before the check because resolveMembers reads it from the
    // attribute. If it does not resolve, the old text is put back and ConfRev stays as it was.
    target->setText(value.text());
    std::vector<DataSetMember> members;
    if (!resolveMembers(b->gcb, members)) {
        target->setText(before);
        return DataAccessError::ObjectValueInvalid;
    }
    MmsValue* confRev = attribute(b->gcb, "ConfRev");
    confRev->setUnsigned(confRev->getUnsigned() + 1);
    attribute(b->gcb, "NdsCom")->setBoolean(false);
    return DataAccessError::Success;
}

// The block changes only after its data set resolves and the link is open, so a failed enable
// leaves it disabled. Enabling twice succeeds without restarting the counters. Disabling leaves
// the thread and the link in place for other blocks.
DataAccessError GooseService::enable(Block& b, bool on)
{
    std::lock_guard<std::mutex> hold(lock_);
    MmsValue* goEna = attribute(b.gcb, "GoEna");
    if (!on) {
        b.enabled = false;
        goEna->setBoolean(false);
        return DataAccessError::Success;
    }
    if (b.enabled)
        return DataAccessError::Success;
    std::vector<DataSetMember> members;
    if (!resolveMembers(b.gcb, members))
        return DataAccessError::ObjectAttributeInconsistent;
    if (!link_.isOpen()) {
        std::string why;
        if (!link_.open(kInterface, why)) {
            say(why + ": " + gocbReference(b.gcb) + " not published");
            return DataAccessError::HardwareFault;
        }
    }
    b.enabled = true;
    b.stNum = 1;
    b.sqNum = 0;
    b.data = encodeMembers(members);
    b.entries = static_cast<uint32_t>(members.size());
    b.changedMs = Hal_getTimeInMs();
    // Zero makes nextInterval start again at MinTime, and the due time of now sends the first
    // frame without delay.
    b.intervalMs = 0;
    b.dueMs = steadyMs();
    goEna->setBoolean(true);
    // The new thread first waits for lock_, held here until enable returns.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_all();
    return DataAccessError::Success;
}

// Holds lock_ while choosing what to wait for and releases it before each pass, because the model
// lock has to be taken first. UINT64_MAX stands for no enabled block and waits for a notification
// alone. After any wakeup the loop works out the due time afresh, so a spurious one does no harm.
void GooseService::run()
{
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        uint64_t due = UINT64_MAX;
        for (const Block& b : blocks_)
            if (b.enabled)
                due = std::min(due, b.dueMs);
        const uint64_t now = steadyMs();
        if (!changed_ && due > now) {
            if (due == UINT64_MAX)
                wake_.wait(hold);
            else
                wake_.wait_for(hold, std::chrono::milliseconds(due - now));
            continue;
        }
        // Cleared before the values are read: a change that arrives during the pass sets it again
        // and causes another comparison.
        const bool recheck = changed_;
        changed_ = false;
        hold.unlock();
        std::vector<std::vector<uint8_t>> frames;
        {
            std::lock_guard<std::recursive_mutex> model(device_.modelLock());
            std::lock_guard<std::mutex> state(lock_);
            collectDue(steadyMs(), recheck, frames);
        }
        sendAll(frames);
        hold.lock();
    }
}

// Tests enabled again, as a block may have been switched off while run held no lock. A new state
// is declared when the encoded bytes differ, so a value that changed and went back in between goes
// unnoticed. If the data set no longer resolves, the last data keeps being repeated.
void GooseService::collectDue(uint64_t nowMs, bool recheck,
                              std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<DataSetMember> members;
    for (Block& b : blocks_) {
        if (!b.enabled)
            continue;
        if (recheck && resolveMembers(b.gcb, members)) {
            std::vector<uint8_t> data = encodeMembers(members);
            if (data != b.data) {
                b.data = std::move(data);
                b.entries = static_cast<uint32_t>(members.size());
                b.stNum = following(b.stNum);
                b.sqNum = 0;
                b.changedMs = Hal_getTimeInMs();
                b.intervalMs = 0;
                b.dueMs = nowMs;
            }
        }
        if (b.dueMs <= nowMs)
            frames.push_back(frameOf(b, nowMs));
    }
}

// Advances the block as well as building its frame, so call it once per frame sent. With MinTime 4
// and MaxTime 1000 the waits are 4, 8, 16 and so on to 512, then 1000; the first frame announces 8
// ms.
std::vector<uint8_t> GooseService::frameOf(Block& b, uint64_t nowMs)
{
    const GSEControlBlock* gcb = b.gcb;
    b.intervalMs = nextInterval(b.intervalMs,
                                static_cast<uint32_t>(attribute(gcb, "MinTime")->getUnsigned()),
                                static_cast<uint32_t>(attribute(gcb, "MaxTime")->getUnsigned()));
    // Counted from now, not from the missed due time, so a late thread does not send a burst to
    // catch up.
    b.dueMs = nowMs + b.intervalMs;

    GoosePdu pdu;
    pdu.gocbRef = gocbReference(gcb);
    // A subscriber may wait twice the announced interval before it gives up.
    pdu.timeAllowedToLive = 2 * b.intervalMs;
    pdu.datSet = attribute(gcb, "DatSet")->text();
    pdu.goId = attribute(gcb, "GoID")->text();
    pdu.timeMs = b.changedMs;
    pdu.stNum = b.stNum;
    pdu.sqNum = b.sqNum;
    pdu.confRev = static_cast<uint32_t>(attribute(gcb, "ConfRev")->getUnsigned());
    pdu.ndsCom = attribute(gcb, "NdsCom")->getBoolean();
    pdu.numDatSetEntries = b.entries;
    pdu.allData = b.data;
    b.sqNum = following(b.sqNum);
    return encodeFrame(link_.address(), addressOf(gcb), pdu);
}

// Logs only when sending starts to fail or works again, not for each frame. A failed frame is not
// retried; the block's next repetition follows on schedule.
void GooseService::sendAll(const std::vector<std::vector<uint8_t>>& frames)
{
    for (const std::vector<uint8_t>& f : frames) {
        const bool sent = link_.send(f);
        if (!sent && !linkFailing_)
            say(std::string("sending on ") + kInterface + " failed (" + strerror(errno) + ")");
        else if (sent && linkFailing_)
            say(std::string("sending on ") + kInterface + " again");
        linkFailing_ = !sent;
    }
}

} // namespace iec61850::goose
