/*
 * Runs one query as a fixed sequence of pauses, write, read and check, and hands back only a reply
 * that passed; it keeps no state between calls.
 */
#include "SMUpsAscii.h"

#include <stddef.h>
#include <string.h>

#include "ISerBase.h"
#include "SMClock.h"

namespace {

bool Framed(const char* reply, int n, const tagUpsAsciiRules& rules) {
    const int head = static_cast<int>(strlen(rules.head));
    const int tail = static_cast<int>(strlen(rules.tail));
    // The sum keeps both comparisons inside the reply and stops head and tail from sharing bytes.
    return n >= rules.need && n >= head + tail && memcmp(reply, rules.head, head) == 0 &&
           memcmp(reply + n - tail, rules.tail, tail) == 0;
}

}  // namespace

int UpsAsciiQuery(ISerBase* port, const char* query, const tagUpsAsciiRules& rules, char* reply,
                  int size) {
    if (size <= 0) return 0;
    reply[0] = '\0';
    if (port == NULL || port->IsOpen() == 0) return 0;
    SMSleepMs(rules.beforeMs);
    const int written = port->WriteStr(query);
    SMSleepMs(rules.settleMs);
    if (written != static_cast<int>(strlen(query))) return 0;
    SMSleepMs(rules.waitMs);
    // One byte stays free for the NUL.
    const int max = rules.max < size - 1 ? rules.max : size - 1;
    int n = port->Read(reinterpret_cast<unsigned char*>(reply), max, 0);
    if (n <= 0) return 0;
    if (n > max) n = max;
    reply[n] = '\0';
    if (Framed(reply, n, rules)) return n;
    reply[0] = '\0';
    return 0;
}
