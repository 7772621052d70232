/*
 * Polls a UPS that answers short ASCII queries, stores its readings and sends it test commands.
 * DataGet sends the first query chosen by the record's Mode and rebuilds the shared block only
 * after that reply has parsed in full; the follow-up queries for phases, ratings and identity add
 * to the block and may fail without failing the poll. DataUpd later turns the same block into a
 * row and a status text. DoFunc works apart from the block and just writes command texts.
 */
#include "SMUps.h"

#include <stdio.h>
#include <string.h>

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMFormat.h"
#include "SMUpsAscii.h"

namespace {

const tagSMProfile kProfile = {
    0x300, "VEK-SANK", "tbUps", kUpsTableCols, kUpsNTableCols, kUpsCols, kUpsNCols,
    "UPS", "UPS山特兼容KR APC...", 0x300, kUpsDefs, kUpsNDefs, kUpsVars, kUpsNVars,
    NULL, 0,
};

// The first query by the record's Mode: its text, how many numbers the
// reply holds and whether it is the QGS layout; Mode 6 asks nothing more.
struct tagFirstQuery {
    const char* text;
    int count;
    bool qgs;
};
// The index is the Mode; 0 and values outside the table use the first entry. Modes 3 and 6 send
// the same text, but 6 ends the poll after it.
const tagFirstQuery kFirstQueries[] = {
    {"Q1\r\n", 7, false},  // any other Mode
    {"Q6\r\n", 7, false}, {"QGS\r", 11, true}, {"Q1\r", 7, false},
    {"QS\r\n", 7, false}, {"Q2\r", 7, false},  {"Q1\r", 7, false},
};
const int kOnlyFirstMode = 6;

const int kDefaultWaitMs = 150;
const int kSettleMs = 150;       // after each follow-up query
const int kIdentityLen = 39;

// The texts of the commands without an argument.
struct tagCommand {
    int cmd;
    const char* text;
};
// UPS_CMD_TEST_MIN is absent because DoFunc builds its text from the minutes.
const tagCommand kCommands[] = {
    {UPS_CMD_QUIT, "Q\r"},
    {UPS_CMD_TEST, "T\r"},
    {UPS_CMD_TEST_LOW, "TL\r"},
    {UPS_CMD_TEST_CANCEL, "CT\r"},
};
const int kMaxTestMinutes = 99;

}  // namespace

CSMBase* NewSMUps() { return new CSMUps(); }

// 35 is the highest value number DataVal knows, the ratingRead flag.
CSMUps::CSMUps() : CSMUpsCommon(kProfile, 35, UpsBatteryUnread()) {}

CSMUps::~CSMUps() {}

// With Param2 160, a factor of 16.0, a reply of 13.65 V arrives as 1365 and gives 1365 * 160 / 10
// = 21840, or 218.40 V. The product is formed in long long, and false means it does not fit an
// int.
bool CSMUps::Battery(int hundredths, int* vbatt) const {
    // Param2 is the factor in tenths; exact in integers.
    if (m_pItem == NULL || m_pItem->Param2 <= 0) {
        *vbatt = hundredths;
        return true;
    }
    return UpsFitInt(static_cast<long long>(hundredths) * m_pItem->Param2 / 10, vbatt);
}

int CSMUps::DataGet(ISerBase* port, int, int waitMs) {
    if (port == NULL || port->IsOpen() == 0) return 0;
    // Drops bytes left from an earlier exchange, which would otherwise be read as the answer to
    // this query.
    port->Purge();
    const int readWaitMs = waitMs > 0 ? waitMs : kDefaultWaitMs;
    const int mode = m_pItem != NULL ? m_pItem->Mode : 0;
    const tagFirstQuery& q =
        mode > 0 && mode < SM_COUNT(kFirstQueries) ? kFirstQueries[mode] : kFirstQueries[0];

    const tagUpsAsciiRules rules = {0, 0, readWaitMs, UPS_ASCII_MAX, "(", "\r", 1};
    char reply[UPS_ASCII_MAX + 1];
    const int n = UpsAsciiQuery(port, q.text, rules, reply, sizeof reply);
    if (n == 0) return 0;
    int num[11];
    // Position 0 is the "(" that the rules have already checked.
    int pos = 1;
    if (GetVals(num, reply, pos, n, q.count) < q.count) return 0;
    // The flags are looked for where GetVals left pos, two characters further on in the QGS
    // layout.
    const int flagsAt = pos + (q.qgs ? 2 : 0);
    // FlagsOf reads eight characters without looking for an end, so they must lie inside the
    // reply.
    if (flagsAt + 8 > n) return 0;
    int vbatt;
    // This is the last check that can fail the poll; it stands before the block is changed, so a
    // rejected reply leaves the previous values whole.
    if (!Battery(num[q.qgs ? 8 : 5], &vbatt)) return 0;

    // A new poll: what is not read again is 0, but ratings and identity
    // once read stay.
    tagUpsBlock& b = Block();
    // A copy, not a reference, because the next statement clears b.
    const tagUpsBlock old = b;
    b = tagUpsBlock();
    b.infoRead = old.infoRead;
    b.ratingRead = old.ratingRead;
    if (old.ratingRead) {
        b.Ved = old.Ved;
        b.Aed = old.Aed;
        b.VAed = old.VAed;
        b.Vdc = old.Vdc;
        b.Fed = old.Fed;
    }
    if (old.infoRead) {
        memcpy(b.company, old.company, sizeof b.company);
        memcpy(b.mode, old.mode, sizeof b.mode);
        memcpy(b.version, old.version, sizeof b.version);
    }
    // The parsed numbers are hundredths and the block holds tenths: "230.5" is read as 23050 and
    // stored as 2305. Vbatt below stays in hundredths.
    b.Vin1 = num[0] / 10;
    if (q.qgs) {
        b.Fin = num[1] / 10;
        b.Vout = num[2] / 10;
        b.Fout = num[3] / 10;
        b.Aout = num[5] / 10;
        b.Tem = num[10] / 10;
    } else {
        b.v[0] = num[1] / 10;
        b.Vout = num[2] / 10;
        b.Aout = num[3] / 10;
        // This layout has a single frequency, which serves as both input and output.
        b.Fin = b.Fout = num[4] / 10;
        b.Tem = num[6] / 10;
    }
    b.Vbatt = vbatt;
    SetFlags(b, FlagsOf(reply + flagsAt));
    if (mode == kOnlyFirstMode) return 1;

    // Without a waitMs from the caller the follow-up queries are written with no pause before
    // them, while the wait before their read still falls back to 150 ms.
    const int beforeMs = waitMs > 0 ? waitMs : 0;
    AskPhases(port, beforeMs, readWaitMs, b);
    // Ratings and identity are asked in each poll until they succeed, then kept through the flags
    // carried over above.
    if (!b.ratingRead) AskRatings(port, beforeMs, readWaitMs, b);
    if (!b.infoRead) AskIdentity(port, beforeMs, readWaitMs, b);
    return 1;
}

void CSMUps::AskPhases(ISerBase* port, int beforeMs, int readWaitMs, tagUpsBlock& b) {
    const tagUpsAsciiRules rules = {beforeMs, kSettleMs, readWaitMs, UPS_ASCII_MAX, "(", "\r", 1};
    char reply[UPS_ASCII_MAX + 1];
    const int n = UpsAsciiQuery(port, "Q2\r", rules, reply, sizeof reply);
    int num[3];
    int pos = 1;
    // The first of the three numbers is not used. On a failed reply Vin2 and Vin3 keep the 0 the
    // new poll gave them.
    if (n == 0 || GetVals(num, reply, pos, n, 3) < 3) return;
    b.Vin2 = num[1] / 10;
    b.Vin3 = num[2] / 10;
}

void CSMUps::AskRatings(ISerBase* port, int beforeMs, int readWaitMs, tagUpsBlock& b) {
    const tagUpsAsciiRules rules = {beforeMs, kSettleMs, readWaitMs, UPS_ASCII_MAX, "#", "\r", 1};
    char reply[UPS_ASCII_MAX + 1];
    const int n = UpsAsciiQuery(port, "F\r", rules, reply, sizeof reply);
    int num[4];
    int pos = 1;
    int va;
    // For 220.0 V and 13 A the numbers are 22000 and 1300, so 2200 * 1300 / 10000 = 286, the 2860
    // VA in tens. The range is checked before the first assignment, so a reply is taken whole or
    // not at all, and ratingRead stays 0 for another try.
    if (n == 0 || GetVals(num, reply, pos, n, 4) < 4 ||
        !UpsFitInt(static_cast<long long>(num[0] / 10) * num[1] / 10000, &va))
        return;
    b.ratingRead = 1;
    b.Ved = num[0] / 10;
    b.Aed = num[1] / 10;
    b.VAed = va;
    b.Vdc = num[2] / 10;
    b.Fed = num[3] / 10;
}

void CSMUps::AskIdentity(ISerBase* port, int beforeMs, int readWaitMs, tagUpsBlock& b) {
    // The 39 bytes cover the last field TakeIdentity reads, ten characters from offset 28, and the
    // closing "\r".
    const tagUpsAsciiRules rules = {beforeMs,      kSettleMs, readWaitMs, UPS_ASCII_MAX,
                                    "#",           "\r",      kIdentityLen};
    char reply[UPS_ASCII_MAX + 1];
    if (UpsAsciiQuery(port, "I\r", rules, reply, sizeof reply) > 0) TakeIdentity(b, reply);
}

int CSMUps::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    // OpenStore has to run before the head is formatted: with no alarm bits it clears the block,
    // and both the text and StoreUps must see the cleared values.
    const tagUpsBlock& b = OpenStore(almBits);
    char head[SM_BRIEF_SIZE];
    SMFormat(head, sizeof head, "输入电压:%1.1fV, 输出电压:%1.1fV, 输出负载:%d%%", b.Vin1 * 0.1,
             b.Vout * 0.1, b.Aout / 10);
    return StoreUps(flags, almBits, snapId, sid, his, head, 3, false);
}

int CSMUps::DoFunc(ISerBase* port, int, int cmd, void* data, int) {
    if (port == NULL || port->IsOpen() == 0) return 0;
    if (cmd == UPS_CMD_TEST_MIN) {
        // "T-5\r" is no command of the unit: a negative count sends nothing.
        if (data == NULL || *static_cast<const int*>(data) < 0) return 0;
        const int minutes = *static_cast<const int*>(data);
        char text[8];
        // 5 becomes "T05\r" and 120 becomes "T99\r"; the cap keeps the count at two digits.
        snprintf(text, sizeof text, "T%02d\r", minutes > kMaxTestMinutes ? kMaxTestMinutes : minutes);
        return SendCommand(port, text);
    }
    for (const tagCommand& c : kCommands)
        if (c.cmd == cmd) return SendCommand(port, c.text);
    // A command that is not in the table sends nothing and still gives 1; 0 is kept for a closed
    // channel, bad minutes or an incomplete write.
    return 1;
}
