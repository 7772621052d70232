// A serial line over termios: raw mode, the line settings of its
// definition, non-blocking descriptor with poll for the waits.
//
// Read returns one whole reply: it waits for the first byte (the wait given,
// 0 the channel's default, negative just one inter-byte gap), then takes
// bytes until the line is silent for the gap or max bytes came. Bytes beyond
// max stay in the line's input queue for the next Read.
// One exchange at a time: callers that share a line between threads hold
// their own lock around each request and its reply.
#ifndef VEKSER_SERLINE_H
#define VEKSER_SERLINE_H

#include "Channel.h"
#include "SerDef.h"

class CSerLine : public CChannel {
public:
    CSerLine(const char* definition, const std::string& name, const SLineSettings& settings);
    ~CSerLine() override;

    int Open(int flags) override;
    int Close() override;
    int IsOpen() override { return m_fd >= 0; }
    int GetFd() override { return m_fd; }
    int Purge() override;
    int Read(unsigned char* buf, int max, int wait) override;
    int Write(const unsigned char* buf, int len) override;

private:
    bool Configure();
    // Milliseconds the caller's wait stands for.
    int FirstByteWait(int wait) const;
    // 1 input ready, 0 none within timeoutMs, -1 the line failed.
    int WaitFor(short events, int timeoutMs) const;
    int WriteFailed(const char* why);

    const SLineSettings m_settings;
    int m_fd;
    bool m_bFailShown;
    bool m_bWriteFailShown;
};

#endif
