// Channel plug-in interface (libvekser.so): serial lines and the digital-I/O
// channel.
//
// As with the database plug-in, the virtual-table positions are the binary
// contract; placeholders hold the unused slots and tests pin them.
#ifndef VEK_ISERBASE_H
#define VEK_ISERBASE_H

// Type of the digital-I/O channel ("VEKI1:"); serial lines are type 0.
#define SER_TYPE_DIO 0x800000

class ISerBase {
public:
    virtual int Unused0() { return 0; }                         // slot 0
    virtual int Unused1() { return 0; }                         // slot 1
    virtual int Unused2() { return 0; }                         // slot 2
    // The channel's type word.
    virtual int GetType() = 0;                                  // slot 3
    // The definition text the channel was created from.
    virtual const char* GetDef() = 0;                           // slot 4
    // Non-zero when opened. Called with 0.
    virtual int Open(int flags) = 0;                            // slot 5
    virtual int Close() = 0;                                    // slot 6
    // Non-zero when usable.
    virtual int IsOpen() = 0;                                   // slot 7
    // File descriptor for ioctl; -1 when the channel has none.
    virtual int GetFd() = 0;                                    // slot 8
    virtual int Unused9() { return 0; }                         // slot 9
    virtual int Unused10() { return 0; }                        // slot 10
    virtual int Unused11() { return 0; }                        // slot 11
    // gapMs: silence that ends a reply; waitMs: default wait for its first byte.
    virtual int SetTimeout(int gapMs, int waitMs) = 0;          // slot 12
    // Discards input not yet read.
    virtual int Purge() = 0;                                    // slot 13
    // One whole reply, at most max bytes; 0 or less when none came. wait is
    // the wait for the first byte in ms: 0 the channel's default; negative
    // takes only what arrives within one inter-byte gap (never blocks).
    virtual int Read(unsigned char* buf, int max, int wait) = 0;  // slot 14
    // Bytes written, negative on error; all of len or a failure.
    virtual int Write(const unsigned char* buf, int len) = 0;   // slot 15
    // Writes a NUL-terminated text; bytes written.
    virtual int WriteStr(const char* text) = 0;                 // slot 16

protected:
    ~ISerBase() = default;  // channels are released by FreeSerManager
};

class ISerManager {
public:
    // "ttySP4:9600,n,8,1" with type 0, or "VEKI1:" with SER_TYPE_DIO;
    // NULL on failure.
    virtual ISerBase* CreateSer(const char* definition, int type) = 0;  // slot 0

protected:
    ~ISerManager() = default;
};

extern "C" {
typedef ISerManager* (*PFN_GetSerManager)();
typedef void (*PFN_FreeSerManager)();
}

#endif
