// One Modbus RTU request and its reply, checked in one place.
//
// Every Modbus driver and the gateway's air-conditioner poll go through this
// call. What differs between devices - the pause before the read, the
// shortest reply taken, which checks a device's replies pass at all - is data
// of the call (tagMbRules), never a copy of the code.
//
//   tagMbRules rules = {100, 9, MB_CHECK_READ, true};
//   CModbusRtuLink link(port, SMSleepMs);
//   unsigned char reply[MB_RTU_MAX];
//   int len = link.Transact(request, 8, rules, reply, 9);
//   if (len == 0) ... link.Verdict() says which check failed ...
#ifndef VEK_MODBUSRTULINK_H
#define VEK_MODBUSRTULINK_H

class ISerBase;

// The longest RTU frame; a reply buffer of this size holds any reply.
#define MB_RTU_MAX 256

// Checks of a reply, bits of tagMbRules::checks. The slave and the function
// asked are those of the request.
#define MB_CHECK_ADDR 0x01u   // from the slave asked
#define MB_CHECK_FUNC 0x02u   // with the function asked; an exception reply fails
// The byte count (offset 2) accounts for every byte read and, for a read of
// coils, inputs or registers (functions 1 to 4), is what the request asked.
#define MB_CHECK_COUNT 0x04u
#define MB_CHECK_CRC 0x08u    // CRC-16/MODBUS of all bytes but the last two
// The byte count gives the frame: it must lie within the bytes read, its CRC
// follows it, and bytes after it are ignored. Replaces MB_CHECK_COUNT and
// MB_CHECK_CRC for devices that pad their replies.
#define MB_CHECK_FRAME 0x10u
// With MB_CHECK_COUNT, a register read (functions 3 and 4) is answered with
// one data byte per register, for devices that send only the low byte.
#define MB_COUNT_BYTES 0x20u

// A register or coil read, and a command answered without a byte count.
#define MB_CHECK_READ (MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_COUNT | MB_CHECK_CRC)
#define MB_CHECK_ANSWER (MB_CHECK_ADDR | MB_CHECK_FUNC | MB_CHECK_CRC)

// What became of a transaction, in the order the checks run.
enum MbVerdict {
    MB_OK,
    MB_NO_PORT,       // no channel, or it is not open
    MB_WRITE_FAILED,  // the request did not go out whole
    MB_NO_REPLY,      // nothing came, or the read failed
    MB_WRONG_ADDR,
    MB_EXCEPTION,     // the function code came back with bit 7 set
    MB_WRONG_FUNC,
    MB_BAD_COUNT,     // the byte count disagrees with the bytes that arrived
    MB_BAD_CRC,
    MB_SHORT,         // fewer bytes than the caller takes
};

struct tagMbRules {
    int waitMs;       // pause between the write and the read (0: none)
    int need;         // fewest bytes taken; with MB_CHECK_FRAME, of the frame
    unsigned checks;  // MB_CHECK_* bits; 0 takes a reply on its length alone
    bool purge;       // drop what the line holds before the request
};

// Checks reply[0..len) against the request it answers (slave, function and
// count of request[0..6), the head every request has). *frameLen (when given) becomes the length of the
// frame taken: len, or under MB_CHECK_FRAME the frame its byte count gives.
MbVerdict MbCheckReply(const unsigned char* reply, int len, const unsigned char* request,
                       const tagMbRules& rules, int* frameLen);

// Short English name of a verdict, for diagnostics and tests.
const char* MbVerdictName(MbVerdict verdict);

class CModbusRtuLink {
public:
    typedef void (*PFN_SleepMs)(int ms);

    // sleep waits the rules' pause: the driver library's clock seam, or the
    // gateway's own sleep.
    CModbusRtuLink(ISerBase* port, PFN_SleepMs sleep);

    // Writes request[0..len), waits, reads one reply of at most max bytes
    // into reply (the channel's default first-byte wait) and checks it. The
    // length of the frame taken, or 0 with Verdict() saying why.
    int Transact(const unsigned char* request, int len, const tagMbRules& rules,
                 unsigned char* reply, int max);

    MbVerdict Verdict() const { return m_verdict; }
    // Bytes the last read delivered (0 when none), whatever the verdict.
    int Received() const { return m_received; }

private:
    ISerBase* m_pSer;
    PFN_SleepMs m_sleep;
    MbVerdict m_verdict;
    int m_received;
};

#endif
