// Writes well-formed inputs for fuzz_mms_pdu into a folder, one per entry
// point, so fuzzing starts from PDUs that get past the first checks.
#include "iso/acse.h"
#include "iso/ber.h"
#include "iso/cotp.h"
#include "iso/presentation.h"
#include "iso/session.h"
#include "mms/mms_initiate.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace iec61850;
using Bytes = std::vector<uint8_t>;

// The file is the entry byte followed by the body, the split the fuzzer makes between data[0] and
// data + 1. False when the file cannot be opened, written in full or closed.
bool writeSeed(const std::string& dir, const char* name, uint8_t entry, const Bytes& body)
{
    const std::string path = dir + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fputc(entry, f);
    const bool ok = fwrite(body.data(), 1, body.size(), f) == body.size();
    // Closing flushes buffered bytes, so its result counts too. It stands before ok so that the
    // file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

// A confirmed request reading one variable of domain LD.
Bytes readRequest()
{
    using namespace ber;
    // Each mark ends in the reverse order of its begin, which keeps every element inside the one
    // opened before it. The two names address the magnitude of AnIn in the fuzzer's model, where
    // "FZ" and "LD" make the domain "FZLD".
    Writer w;
    auto pdu = w.begin(contextC(0));
    w.integer(kInteger, 1);
    auto read = w.begin(contextC(4));
    auto spec = w.begin(contextC(1));
    auto list = w.begin(contextC(0));
    auto item = w.begin(kSequence);
    auto name = w.begin(contextC(0));
    auto dom = w.begin(contextC(1));
    w.text(kVisibleString, "FZLD");
    w.text(kVisibleString, "GGIO1$MX$AnIn$mag$f");
    w.end(dom);
    w.end(name);
    w.end(item);
    w.end(list);
    w.end(spec);
    w.end(read);
    w.end(pdu);
    return w.take();
}

} // namespace

// The folder must exist already, since fopen does not create it. The first seed that fails ends
// the chain, leaves the later ones unwritten and gives exit code 1; wrong usage gives 2.
int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const Bytes connect = session::connect(
        presentation::connectRequest(acse::aarq(3, mms::initiateRequest(65000))));
    const bool ok =
        writeSeed(dir, "tpdu-cr", 0, cotp::connectRequest(1, 13, {0, 1}, {0, 1})) &&
        writeSeed(dir, "connect", 1, connect) &&
        writeSeed(dir, "read", 2, readRequest()) &&
        writeSeed(dir, "identify", 2, {0xA0, 0x05, 0x02, 0x01, 0x07, 0x82, 0x00}) &&
        writeSeed(dir, "name-list", 2,
                  {0xA0, 0x0E, 0x02, 0x01, 0x01, 0xA1, 0x09, 0xA0, 0x03, 0x80, 0x01, 0x00,
                   0xA1, 0x02, 0x81, 0x00});
    return ok ? 0 : 1;
}
