// One query of the UPS units' ASCII protocols and its reply, checked in one
// place.
//
// The UPS drivers ask their units with short texts ("Q1\r", "F\r", "Y") and
// take one text line back. What differs between queries - the pauses, the
// read maximum, how the reply must begin and end, its shortest length - is
// data of the call (tagUpsAsciiRules), never a copy of the code.
//
//   const tagUpsAsciiRules rules = {0, 0, 150, 256, "(", "\r", 1};
//   char reply[UPS_ASCII_MAX + 1];
//   int n = UpsAsciiQuery(port, "Q1\r", rules, reply, sizeof reply);
//   if (n == 0) ... no reply, or not framed as the rules say ...
#ifndef VEK_SMUPSASCII_H
#define VEK_SMUPSASCII_H

class ISerBase;

// The longest reply any UPS query reads; a reply buffer holds one more byte
// for the NUL that ends the text.
#define UPS_ASCII_MAX 256

struct tagUpsAsciiRules {
    int beforeMs;      // pause before the query is written
    int settleMs;      // pause right after the write, whatever it gave
    int waitMs;        // pause before the read, once the query went out whole
    int max;           // read maximum
    const char* head;  // what the reply starts with ("" for anything)
    const char* tail;  // what it ends with
    int need;          // fewest bytes taken
};

// Writes query, waits, reads one reply of at most rules.max bytes (and
// less than size) into reply and checks it. The reply's length, or 0 when
// the channel is missing or closed, the query did not go out whole, nothing
// came, or the reply is shorter than rules.need or not framed by head and
// tail. reply holds the reply taken with a NUL after it, or the empty text.
int UpsAsciiQuery(ISerBase* port, const char* query, const tagUpsAsciiRules& rules, char* reply,
                  int size);

#endif
