/*
 * Plays back a scripted serial exchange and records how it was used. Scripted steps wait in
 * m_steps; a matching write takes the front step and moves its replies to m_input, from which Read
 * serves them. Input given through reply() goes straight to m_input and needs no write. One mutex
 * guards the script, the input and the records, and the script calls return the object so that
 * they can be chained.
 */
#include "fakeser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vektest {

// Starts available and open, so a test can use it without calling Open first.
FakeSer::FakeSer(const std::string& definition, int type)
    : m_def(definition), m_type(type), m_available(true), m_open(true), m_closes(0), m_fd(-1), m_purges(0) {}

FakeSer& FakeSer::expect(const std::string& requestHex, const std::string& replyHex) {
    return expect(FromHex(requestHex), FromHex(replyHex));
}

FakeSer& FakeSer::expect(const Bytes& request, const Bytes& reply) {
    std::lock_guard<std::mutex> g(m_lock);
    Step step{request, {}, kWriteLength};
    // With no reply queued, the following Read finds nothing and returns 0, and queued() doesn't
    // count the step.
    if (!reply.empty()) step.replies.push_back(reply);
    m_steps.push_back(step);
    return *this;
}

FakeSer& FakeSer::andReply(const std::string& replyHex) {
    // Unlike expect, an empty reply is kept here. It makes one Read return 0 before the next
    // reply, which scripts a pause between two replies.
    Bytes reply = FromHex(replyHex);
    std::lock_guard<std::mutex> g(m_lock);
    if (m_steps.empty()) {
        ADD_FAILURE() << "FakeSer::andReply without an expectation";
        return *this;
    }
    m_steps.back().replies.push_back(reply);
    return *this;
}

FakeSer& FakeSer::failWrite(const std::string& requestHex, int result) {
    std::lock_guard<std::mutex> g(m_lock);
    m_steps.push_back(Step{FromHex(requestHex), {}, result});
    return *this;
}

FakeSer& FakeSer::reply(const std::string& hex) { return reply(FromHex(hex)); }

FakeSer& FakeSer::reply(const Bytes& bytes) {
    std::lock_guard<std::mutex> g(m_lock);
    if (!bytes.empty()) m_input.push_back(bytes);
    return *this;
}

FakeSer& FakeSer::setOpen(bool open) {
    std::lock_guard<std::mutex> g(m_lock);
    // Availability is kept apart from the open state: Close clears only m_open, so a later Open
    // can succeed, while setOpen(false) makes each Open fail until setOpen(true).
    m_available = open;
    m_open = open;
    return *this;
}

FakeSer& FakeSer::setFd(int fd) {
    std::lock_guard<std::mutex> g(m_lock);
    m_fd = fd;
    return *this;
}

std::vector<Bytes> FakeSer::writes() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_writes;
}

// Lets a test check the byte stream without depending on how it was split into writes.
Bytes FakeSer::written() const {
    std::lock_guard<std::mutex> g(m_lock);
    Bytes all;
    for (const Bytes& w : m_writes) all.insert(all.end(), w.begin(), w.end());
    return all;
}

std::vector<int> FakeSer::waits() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_waits;
}

std::vector<int> FakeSer::readMaxes() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_maxes;
}

int FakeSer::purges() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_purges;
}

int FakeSer::closes() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_closes;
}

size_t FakeSer::pending() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_steps.size();
}

size_t FakeSer::queued() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_input.size();
}

std::vector<std::pair<int, int>> FakeSer::timeouts() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_timeouts;
}

// Clears only the records. Expectations and queued input stay, so a test can drop the noise of a
// setup phase and go on with the same script.
void FakeSer::clearRecords() {
    std::lock_guard<std::mutex> g(m_lock);
    m_writes.clear();
    m_waits.clear();
    m_maxes.clear();
    m_timeouts.clear();
    m_purges = 0;
    m_closes = 0;
}

// GetType and GetDef take no lock because their fields are set in the constructor and not changed
// afterwards. The pointer from GetDef lives as long as this object.
int FakeSer::GetType() { return m_type; }

const char* FakeSer::GetDef() { return m_def.c_str(); }

int FakeSer::Open(int) {
    std::lock_guard<std::mutex> g(m_lock);
    m_open = m_available;
    return m_open ? 1 : 0;
}

int FakeSer::Close() {
    std::lock_guard<std::mutex> g(m_lock);
    m_open = false;
    // Counts every call, also one on a line that is already closed.
    ++m_closes;
    return 1;
}

int FakeSer::IsOpen() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_open ? 1 : 0;
}

int FakeSer::GetFd() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_fd;
}

int FakeSer::SetTimeout(int gapMs, int waitMs) {
    std::lock_guard<std::mutex> g(m_lock);
    m_timeouts.emplace_back(gapMs, waitMs);
    return 1;
}

int FakeSer::Purge() {
    std::lock_guard<std::mutex> g(m_lock);
    ++m_purges;
    // Only input that has already arrived is dropped. Replies of steps still in m_steps are kept
    // and come with their writes.
    m_input.clear();
    return 1;
}

int FakeSer::Read(unsigned char* buf, int max, int wait) {
    std::lock_guard<std::mutex> g(m_lock);
    // Recorded before the checks, so calls that fail with -1 show up in waits() and readMaxes()
    // too. The wait itself is not performed: an empty queue answers at once.
    m_waits.push_back(wait);
    m_maxes.push_back(max);
    if (!m_open || !buf || max <= 0) return -1;
    if (m_input.empty()) return 0;
    Bytes& front = m_input.front();
    // One Read takes from one reply only and doesn't join two. A reply of 8 bytes read with max 5
    // gives 5, and the remaining 3 come with the next Read.
    size_t n = std::min(front.size(), static_cast<size_t>(max));
    if (n > 0) memcpy(buf, front.data(), n);  // an empty reply has no data()
    if (n == front.size())
        m_input.pop_front();
    else
        front.erase(front.begin(), front.begin() + static_cast<long>(n));
    return static_cast<int>(n);
}

// The caller must hold m_lock; taking it again here would deadlock, as std::mutex is not
// recursive.
int FakeSer::writeLocked(const Bytes& data) {
    if (!m_open) return -1;
    // Recorded before the comparison, so mismatched and scripted-to-fail writes are in the records
    // as well.
    m_writes.push_back(data);
    if (m_steps.empty()) return static_cast<int>(data.size());
    // Copied, because pop_front destroys the element. The step is used up even on a mismatch, so
    // the next write is compared with the following step.
    Step step = m_steps.front();
    m_steps.pop_front();
    if (data != step.request) {
        ADD_FAILURE() << "FakeSer " << m_def << ": unexpected write\n  expected: "
                      << Hex(step.request) << "\n  written:  " << Hex(data);
        // Reports success to the code under test; the mismatch shows as a test failure and as
        // missing replies.
        return static_cast<int>(data.size());
    }
    // A step from failWrite ends here, before any reply is queued.
    if (step.result != kWriteLength) return step.result;
    for (const Bytes& r : step.replies) m_input.push_back(r);
    return static_cast<int>(data.size());
}

int FakeSer::Write(const unsigned char* buf, int len) {
    if (!buf || len < 0) return -1;
    std::lock_guard<std::mutex> g(m_lock);
    return writeLocked(Bytes(buf, buf + len));
}

int FakeSer::WriteStr(const char* text) {
    if (!text) return -1;
    std::lock_guard<std::mutex> g(m_lock);
    // The terminating NUL is not part of the written data, so expectations must not include it.
    return writeLocked(Bytes(text, text + strlen(text)));
}

}  // namespace vektest
