// mmscli: a command-line IEC 61850 client. It speaks standard MMS only, so
// it works against any IEC 61850 server.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>

#include <string>
#include <vector>

#include "cli_args.h"
#include "mms_client.h"
#include "mms_operate.h"
#include "mms_rcb.h"
#include "mms_reference.h"
#include "mms_report.h"
#include "mms_value_text.h"

namespace {

using vektest::MmsTestClient;

// DataAccessError codes that say nothing of that name exists.
const int OBJECT_UNDEFINED = 4;
// Only these two codes make Unknown() true, and with it trigger the extra lookup of the domain
// list.
const int OBJECT_NON_EXISTENT = 10;

// A signal handler may do little more than set a flag of this type; ListenReports looks at it
// between waits.
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// Wall clock time in milliseconds since 1970, used for the operate time stamp and for the
// listening deadline.
uint64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

// Returns the exit status 1, so that a command can print its message and end in one statement.
// Wrong usage exits with 2 instead, from main.
int Fail(const std::string& what)
{
    fprintf(stderr, "mmscli: %s\n", what.c_str());
    return 1;
}

bool Unknown(int failure) { return failure == OBJECT_UNDEFINED || failure == OBJECT_NON_EXISTENT; }

// "domain X not found" when the server has no such domain; empty when it
// has one, or cannot tell.
std::string MissingDomain(MmsTestClient& c, const std::string& domain)
{
    std::vector<std::string> domains;
    if (!c.getNameList(MmsTestClient::NameClass::Domains, "", domains)) return "";
    for (const std::string& d : domains)
        if (d == domain) return "";
    return "domain " + domain + " not found";
}

// A failed access to something under ref: the domain missing, else what
// the server said (code, or the client's error without one).
std::string AccessFailure(MmsTestClient& c, const MmsRef& ref, int failure)
{
    // Fetched before MissingDomain sends a request of its own, so the message is about the access
    // that failed. A negative failure is never Unknown and costs no second request.
    const std::string said = failure >= 0 ? DataAccessErrorText(failure) : c.lastError();
    if (!Unknown(failure)) return said;
    const std::string missing = MissingDomain(c, ref.domain);
    return missing.empty() ? said : missing;
}

int CmdId(MmsTestClient& c)
{
    std::string vendor, model, revision;
    if (!c.identify(vendor, model, revision)) return Fail(c.lastError());
    printf("vendor %s\nmodel %s\nrevision %s\n", vendor.c_str(), model.c_str(), revision.c_str());
    return 0;
}

// Logical nodes are the names without '$'; under a node, all its names.
int CmdLs(MmsTestClient& c, const std::vector<MmsRef>& refs)
{
    // Only the first reference counts; without one, the empty domain means all domains.
    const MmsRef ref = refs.empty() ? MmsRef() : refs[0];
    std::vector<std::string> domains;
    if (ref.domain.empty()) {
        if (!c.getNameList(MmsTestClient::NameClass::Domains, "", domains)) return Fail(c.lastError());
    } else {
        domains.push_back(ref.domain);
    }
    for (const std::string& d : domains) {
        std::vector<std::string> names;
        if (!c.getNameList(MmsTestClient::NameClass::Variables, d, names)) {
            // Saved first, because MissingDomain makes another request on the same client.
            const std::string said = c.lastError();
            const std::string missing = MissingDomain(c, d);
            return Fail(missing.empty() ? said : missing);
        }
        if (ref.item.empty()) printf("%s\n", d.c_str());
        bool listed = false;
        for (const std::string& n : names) {
            const bool node = n.find('$') == std::string::npos;
            // The appended '$' keeps the match to whole levels: "GGIO1" lists "GGIO1$ST" but not
            // "GGIO10$ST". The node's own name isn't listed beneath it.
            if (ref.item.empty() ? node : n.compare(0, ref.item.size() + 1, ref.item + "$") == 0) {
                printf("  %s\n", n.c_str());
                listed = true;
            }
        }
        if (!ref.item.empty() && !listed) return Fail(ref.Text() + " not found");
    }
    return 0;
}

int CmdRead(MmsTestClient& c, const std::vector<MmsRef>& refs)
{
    // One failed read doesn't stop the others; it only makes the exit status 1.
    int rc = 0;
    for (const MmsRef& ref : refs) {
        vektest::MmsReadResult r = c.read(ref.domain, ref.item);
        if (r.value) {
            printf("%s = %s\n", ref.Text().c_str(), MmsValueText(*r.value).c_str());
        } else {
            printf("%s: %s\n", ref.Text().c_str(), AccessFailure(c, ref, r.failure).c_str());
            rc = 1;
        }
    }
    return rc;
}

// The LastApplError the server sent ahead of refusing the operate; it
// names the control object with or without its "$Oper".
bool LastApplError(MmsTestClient& c, const MmsRef& oper, ControlError* e)
{
    const std::string full = oper.Text();
    // "D/LN$CO$Pos$Oper" becomes "D/LN$CO$Pos". Should "$Oper" be absent, rfind gives npos and the
    // whole text is kept.
    const std::string object = full.substr(0, full.rfind("$Oper"));
    std::vector<uint8_t> pdu;
    // The server sends this report before its refusal, so exchange() has already queued it and no
    // waiting is needed. Reports that don't match are dropped from the queue on the way.
    while (c.receiveUnconfirmed(pdu, 0))
        if (DecodeLastApplError(pdu.data(), pdu.size(), e) && (e->object == full || e->object == object))
            return true;
    return false;
}

int CmdOperate(MmsTestClient& c, const CliArgs& args)
{
    const MmsRef& oper = args.refs[0];
    const char* value = args.ctlVal ? "true" : "false";
    MmsValuePtr structure = BuildSpcOper(args.ctlVal, 1, NowMs(), "mmscli");
    const int result = c.write(oper.domain, oper.item, *structure);
    // Only -1 is success; any other result falls through to the explanation below.
    if (result == -1) {
        printf("%s %s: ok\n", oper.Text().c_str(), value);
        return 0;
    }
    std::string why = AccessFailure(c, oper, result);
    ControlError e;
    // With a negative result no refusal arrived, so there is no LastApplError to look for.
    if (result >= 0 && LastApplError(c, oper, &e)) why += " " + ControlErrorText(e);
    printf("%s %s: %s\n", oper.Text().c_str(), value, why.c_str());
    return 1;
}

// The members of the data set the control block reports; 0, or the exit
// status after saying what failed.
int DataSetMembers(MmsTestClient& c, const MmsRef& rcb, std::vector<std::string>* members)
{
    vektest::MmsReadResult r = c.read(rcb.domain, rcb.item + "$DatSet");
    if (!r.value) {
        // The read was of the DatSet attribute, but an unknown name here is reported as the block
        // or its domain missing, which is what the user typed.
        if (Unknown(r.failure)) {
            const std::string missing = MissingDomain(c, rcb.domain);
            return Fail(missing.empty() ? "report control block " + rcb.Text() + " not found" : missing);
        }
        return Fail(rcb.Text() + "$DatSet: " + AccessFailure(c, rcb, r.failure));
    }
    // A value of any other type is treated like an empty name.
    const std::string name = r.value->type() == MMS_VISIBLE_STRING || r.value->type() == MMS_STRING
                                 ? r.value->text() : "";
    if (name.empty()) return Fail(rcb.Text() + " names no data set");
    MmsRef ds;
    // A bare domain parses successfully, so the empty item has to be ruled out separately.
    if (!ParseMmsRef(name, &ds) || ds.item.empty())
        return Fail(rcb.Text() + " names the data set " + name + ", not DOMAIN/LN$NAME");
    if (!c.getNamedVariableListAttributes(ds.domain, ds.item, *members))
        return Fail("data set " + name + ": " + c.lastError());
    return 0;
}

// True when the server has closed the connection.
bool PeerClosed(int fd)
{
    // receiveUnconfirmed() returns false both on a timeout and on a closed connection; this tells
    // them apart without waiting. Nothing readable means still open.
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    // MSG_PEEK leaves the byte in the socket for the client to read. A result of 0 is an orderly
    // close; an error other than "would block" also counts as closed.
    const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Prints reports until the count arrived, the time ran out or a stop; says
// so when fewer came than asked for.
int ListenReports(MmsTestClient& c, const std::vector<std::string>& members, long count,
                  long seconds)
{
    // Zero stands for no time limit.
    const uint64_t end = seconds > 0 ? NowMs() + static_cast<uint64_t>(seconds) * 1000 : 0;
    long got = 0;
    while (!g_stop && (count <= 0 || got < count)) {
        // Waits are cut into slices of at most 500 ms so that a stop request is noticed soon. With
        // 120 ms left before the deadline, the slice is 120 ms.
        int wait = 500;
        if (end) {
            uint64_t now = NowMs();
            if (now >= end) break;
            wait = static_cast<int>(end - now < 500 ? end - now : 500);
        }
        std::vector<uint8_t> pdu;
        if (!c.receiveUnconfirmed(pdu, wait)) {
            if (!PeerClosed(c.fd())) continue;
            // Closed before returning, so that the fd() tests in CmdReport and main skip the
            // disable and the release, which need a live connection.
            c.close();
            return Fail("connection closed by the server");
        }
        Report report;
        std::string why;
        if (!DecodeReport(pdu.data(), pdu.size(), members, &report, &why)) {
            // Other unconfirmed PDUs are mentioned but don't count towards the number asked for.
            printf("unexpected PDU: %s\n", why.c_str());
            continue;
        }
        fputs(ReportText(report).c_str(), stdout);
        got++;
    }
    // Tested before the stop flag: once the count is reached, a late signal doesn't turn success
    // into failure.
    if (count > 0 && got >= count) return 0;
    const std::string within = " within " + std::to_string(seconds) + " s";
    if (g_stop)
        return count > 0 ? Fail("stopped after " + std::to_string(got) + " of " +
                                std::to_string(count) + " reports")
                         : 0;
    // Past the stop check, only the deadline can have ended the loop, so seconds is positive here.
    // Without a count, a single report is enough for success.
    if (got == 0) return Fail("no report" + within);
    if (count > 0)
        return Fail("only " + std::to_string(got) + " of " + std::to_string(count) + " reports" + within);
    return 0;
}

int CmdReport(MmsTestClient& c, const CliArgs& args)
{
    const MmsRef& rcb = args.refs[0];
    std::vector<std::string> members;
    // Read before the block is enabled, because a report without references identifies members
    // only by their position in the data set.
    if (const int rc = DataSetMembers(c, rcb, &members)) return rc;
    std::string why;
    if (!EnableRcb(c, rcb, args.rcb, &why)) return Fail(why);
    printf("%s enabled, %zu members; waiting for reports\n", rcb.Text().c_str(), members.size());
    const int rc = ListenReports(c, members, args.count, args.seconds);
    // A failed disable is printed, but the exit status stays that of the listening.
    if (c.fd() >= 0 && !DisableRcb(c, rcb, &why)) Fail(why);
    return rc;
}

int Run(MmsTestClient& c, const CliArgs& args)
{
    if (args.command == "id") return CmdId(c);
    if (args.command == "ls") return CmdLs(c, args.refs);
    if (args.command == "read") return CmdRead(c, args.refs);
    if (args.command == "report") return CmdReport(c, args);
    return CmdOperate(c, args);
}

}  // namespace

int main(int argc, char** argv)
{
    // Line buffering makes each report show at once even when the output goes to a pipe or a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    CliArgs args;
    std::string error;
    switch (ParseCliArgs(std::vector<std::string>(argv + 1, argv + argc), &args, &error)) {
    case CliVerdict::Help:
        fputs(kMmscliUsage, stdout);
        return 0;
    case CliVerdict::Usage:
        fprintf(stderr, "mmscli: %s\n%s", error.c_str(), kMmscliUsage);
        return 2;
    case CliVerdict::Run:
        break;
    }
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    // Writing to a connection the server has closed then gives an error the client can report,
    // instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    MmsTestClient client;
    if (!client.connect(args.host, args.port) || !client.associate()) return Fail(client.lastError());
    const int rc = Run(client, args);
    // The outcome of the release is ignored; the exit status is the command's.
    if (client.fd() >= 0) client.release();
    return rc;
}
