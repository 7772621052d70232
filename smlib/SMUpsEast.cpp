#include "SMUpsEast.h"

#include "ISerBase.h"
#include "SMClasses.h"
#include "SMUpsAscii.h"

namespace {

const tagSMProfile kProfile = {
    0x306, "VEKUPS-EAST", "tbUps", kUpsTableCols, kUpsNTableCols, kUpsCols, kUpsNCols,
    "UPS", "易事特 EA86系列及兼容...", 0x300, kUpsDefs, kUpsNDefs, kUpsVars, kUpsNVars,
    NULL, 0,
};

const tagUpsNumRules kTenths = {10, true};

const int kReadWaitMs = 100;
const int kShortMax = 50;    // the Q1, F and I replies
const int kLongMax = 128;    // the G1 and G3 replies
// The version field ends at offset 37, so the text takes 38 bytes and the closing carriage return
// makes 39.
const int kIdentityLen = 39;

}  // namespace

CSMBase* NewSMUpsEast() { return new CSMUpsEast(); }

CSMUpsEast::CSMUpsEast() : CSMUpsCommon(kProfile, 35, UpsBatteryUnread()) {}

CSMUpsEast::~CSMUpsEast() {}

int CSMUpsEast::GetVals(int* values, const char* text, int& pos, int len, int count) {
    return UpsGetVals(values, text, &pos, len, count, kTenths);
}

// Position 1 skips the one-character head. A short reply may have overwritten part of num, so
// callers use num after a nonzero result.
int CSMUpsEast::Ask(ISerBase* port, const char* query, const char* head, int max, int beforeMs,
                    int readWaitMs, int count, int* num) {
    const tagUpsAsciiRules rules = {beforeMs, 0, readWaitMs, max, head, "\r", 1};
    char reply[UPS_ASCII_MAX + 1];
    const int n = UpsAsciiQuery(port, query, rules, reply, sizeof reply);
    int pos = 1;
    return n > 0 && GetVals(num, reply, pos, n, count) == count ? count : 0;
}

int CSMUpsEast::DataGet(ISerBase* port, int, int waitMs) {
    const tagUpsAsciiRules rules = {0, 0, kReadWaitMs, kShortMax, "(", "\r", 1};
    char reply[UPS_ASCII_MAX + 1];
    const int n = UpsAsciiQuery(port, "Q1\r", rules, reply, sizeof reply);
    if (n == 0) return 0;
    int num[12];
    int pos = 1;
    // FlagsOf reads eight characters from pos: with pos at 38, n must be at least 46. The block is
    // still unchanged when this fails.
    if (GetVals(num, reply, pos, n, 7) < 7 || pos + 8 > n) return 0;

    // The follow-up values are the follow-ups' own: what goes unanswered is 0.
    tagUpsBlock& b = Block();
    b.Pout = b.Fout = b.Pbatt = b.Mbatt = 0;
    for (int i = 0; i < 4; i++) b.v[i] = 0;
    b.Vin1 = num[0];
    b.Vout = num[2];
    b.Aout = num[3];
    // Q1's frequency stands for Fout until a G1 reply brings its own.
    b.Fin = b.Fout = num[4];
    b.Vbatt = num[5];
    b.Tem = num[6];
    SetFlags(b, FlagsOf(reply + pos));
    b.Vin2 = b.Vin3 = 0;
    if (!b.ratingRead) ClearRatings(b);
    if (!b.infoRead) ClearTexts(b);

    const int beforeMs = waitMs > 0 ? waitMs : 0;
    const int readWaitMs = waitMs > kReadWaitMs ? waitMs : kReadWaitMs;
    if (Ask(port, "G1\r", "!", kLongMax, beforeMs, readWaitMs, 8, num)) {
        b.Pbatt = num[1];
        b.Mbatt = num[2];
        b.v[3] = num[3];
        b.Fout = num[7];
    }
    if (Ask(port, "G3\r", "!", kLongMax, beforeMs, readWaitMs, 12, num)) {
        b.Vin2 = num[1];
        b.Vin3 = num[2];
        b.v[0] = num[3];
        b.v[1] = num[4];
        b.v[2] = num[5];
        b.Pout = num[11];
    }
    int va;
    // Both factors are in tenths: 220.0 V and 10.0 A give 2200 * 100 / 1000 = 220. The product is
    // taken in long long; if the result does not fit an int, ratingRead stays 0 and F goes out
    // again next poll.
    if (!b.ratingRead && Ask(port, "F\r", "#", kShortMax, beforeMs, readWaitMs, 4, num) &&
        UpsFitInt(static_cast<long long>(num[0]) * num[1] / 1000, &va)) {
        b.ratingRead = 1;
        b.Ved = num[0];
        b.Aed = num[1];
        b.VAed = va;
        b.Vdc = num[2];
        b.Fed = num[3];
    }
    if (!b.infoRead) {
        const tagUpsAsciiRules identity = {beforeMs, 0,  readWaitMs, kShortMax, "#",
                                           "\r",     kIdentityLen};
        if (UpsAsciiQuery(port, "I\r", identity, reply, sizeof reply) > 0) TakeIdentity(b, reply);
    }
    return 1;
}

int CSMUpsEast::DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) {
    OpenStore(almBits);
    return StoreUps(flags, almBits, snapId, sid, his, "", 5, true);
}

int CSMUpsEast::DoFunc(ISerBase* port, int, int cmd, void*, int) {
    if (port == NULL || port->IsOpen() == 0) return 0;
    return cmd == 1 ? SendCommand(port, "Q\r") : 1;
}
