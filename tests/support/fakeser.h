// FakeSer: a scripted ISerBase for driver and gateway tests.
//
// Script the exchange, run the code under test, then check the records:
//
//   vektest::FakeSer ser;
//   ser.expect("01 04 00 00 00 06 70 08", "01 04 0C ...")   // request, reply
//      .expect("01 06 00 B9 00 01 99 EF", "")               // no reply
//      .failWrite("01 03 00 00 00 02 C4 0B");               // Write gives -1
//   ... driver->DataGet(&ser, 1, 0) ...
//   EXPECT_EQ(0u, ser.pending());
//   EXPECT_EQ(2, ser.purges());
//
// Writes: while expectations are pending, each Write is compared with the
// first one; a different request fails the running test (ADD_FAILURE, with
// both in hex) and gets no reply. Without pending expectations writes are
// only recorded. Reads: each Read returns the next queued reply, at most max
// bytes, the rest staying queued for the next Read, as the real plug-in
// keeps it; with nothing queued Read returns 0 (silence). Purge drops what
// is queued, as on a real line, and is counted.
// A closed fake (setOpen(false), or after Close until the next Open)
// answers IsOpen 0, Read and Write -1 and records no write; Open succeeds
// unless setOpen(false) made the device unavailable.
// GetFd is -1 unless setFd says otherwise. Calls may come from several
// threads (the gateway's control callback); the fake locks internally.
#ifndef VEKTEST_FAKESER_H
#define VEKTEST_FAKESER_H

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ISerBase.h"
#include "bytes.h"

namespace vektest {

class FakeSer : public ISerBase {
public:
    explicit FakeSer(const std::string& definition = "ttyFAKE:9600,n,8,1", int type = 0);
    virtual ~FakeSer() = default;

    // --- script ---
    // The next write must be request (hex); its reply (hex, "" for none) is
    // queued when it comes.
    FakeSer& expect(const std::string& requestHex, const std::string& replyHex);
    FakeSer& expect(const Bytes& request, const Bytes& reply);
    // A further reply to the last expectation, returned by a later Read.
    FakeSer& andReply(const std::string& replyHex);
    // The next write must be request; Write returns result (e.g. -1, or a
    // short count) and nothing is queued.
    FakeSer& failWrite(const std::string& requestHex, int result = -1);
    // Input that arrives without a request (a panel key frame, say).
    FakeSer& reply(const std::string& hex);
    FakeSer& reply(const Bytes& bytes);
    // false: the device is missing (Open gives 0, IsOpen 0); true: it is
    // there and open.
    FakeSer& setOpen(bool open);
    FakeSer& setFd(int fd);

    // --- records ---
    std::vector<Bytes> writes() const;  // every Write while open, failed ones too
    Bytes written() const;              // all writes joined
    std::vector<int> waits() const;     // the wait argument of every Read
    std::vector<int> readMaxes() const; // the max argument of every Read
    int purges() const;
    int closes() const;
    size_t pending() const;             // expectations not yet met
    size_t queued() const;              // replies not yet read
    std::vector<std::pair<int, int>> timeouts() const;  // SetTimeout calls
    void clearRecords();

    // --- ISerBase ---
    int GetType() override;
    const char* GetDef() override;
    int Open(int flags) override;
    int Close() override;
    int IsOpen() override;
    int GetFd() override;
    int SetTimeout(int gapMs, int waitMs) override;
    int Purge() override;
    int Read(unsigned char* buf, int max, int wait) override;
    int Write(const unsigned char* buf, int len) override;
    int WriteStr(const char* text) override;

private:
    struct Step {
        Bytes request;
        std::vector<Bytes> replies;
        int result;  // Write's result; -2 stands for "the length"
    };
    static const int kWriteLength = -2;

    int writeLocked(const Bytes& data);

    mutable std::mutex m_lock;
    std::string m_def;
    int m_type;
    bool m_available;  // setOpen
    bool m_open;
    int m_closes;
    int m_fd;
    std::deque<Step> m_steps;
    std::deque<Bytes> m_input;
    std::vector<Bytes> m_writes;
    std::vector<int> m_waits;
    std::vector<int> m_maxes;
    std::vector<std::pair<int, int>> m_timeouts;
    int m_purges;
};

}  // namespace vektest

#endif
