// mmscli: a command-line IEC 61850 client. It speaks standard MMS only, so
// it works against any IEC 61850 server.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include <string>
#include <vector>

#include "mms_client.h"
#include "mms_operate.h"
#include "mms_reference.h"
#include "mms_report.h"
#include "mms_value_text.h"

namespace {

const char kUsage[] =
    "usage: mmscli [-h HOST] [-p PORT] COMMAND ARGS\n"
    "  id                        vendor, model and revision of the server\n"
    "  ls [DOMAIN[/LN]]          logical devices and their logical nodes; with\n"
    "                            a node, every variable under it\n"
    "  read REF...               read values, REF = DOMAIN/ITEM, e.g.\n"
    "                            ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f ('.' or '$')\n"
    "  report RCB [-n COUNT] [-t SECONDS]\n"
    "                            enable a report control block (DOMAIN/LN.RP.NAME)\n"
    "                            and print the reports that arrive, until COUNT\n"
    "                            reports, SECONDS passed or Ctrl-C\n"
    "  operate REF true|false    operate a single-point control (DOMAIN/LN.DO),\n"
    "                            direct control with normal security\n"
    "HOST defaults to 127.0.0.1, PORT to 102.\n";

volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

uint64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

bool Ref(const std::string& text, MmsRef* ref, bool needItem)
{
    if (ParseMmsRef(text, ref) && (!needItem || !ref->item.empty())) return true;
    fprintf(stderr, "mmscli: %s is not a reference DOMAIN/ITEM\n", text.c_str());
    return false;
}

int CmdId(vektest::MmsTestClient& c)
{
    std::string vendor, model, revision;
    if (!c.identify(vendor, model, revision)) return 1;
    printf("vendor %s\nmodel %s\nrevision %s\n", vendor.c_str(), model.c_str(), revision.c_str());
    return 0;
}

// Logical nodes are the names without '$'; under a node, all its names.
int CmdLs(vektest::MmsTestClient& c, const std::vector<std::string>& args)
{
    MmsRef ref;
    if (args.size() > 1 || (args.size() == 1 && !Ref(args[0], &ref, false))) return 2;
    std::vector<std::string> domains;
    if (ref.domain.empty()) {
        if (!c.getNameList(vektest::MmsTestClient::NameClass::Domains, "", domains)) return 1;
    } else {
        domains.push_back(ref.domain);
    }
    for (const std::string& d : domains) {
        std::vector<std::string> names;
        if (!c.getNameList(vektest::MmsTestClient::NameClass::Variables, d, names)) return 1;
        if (ref.item.empty()) printf("%s\n", d.c_str());
        for (const std::string& n : names) {
            const bool node = n.find('$') == std::string::npos;
            if (ref.item.empty() ? node : n.compare(0, ref.item.size() + 1, ref.item + "$") == 0)
                printf("  %s\n", n.c_str());
        }
    }
    return 0;
}

int CmdRead(vektest::MmsTestClient& c, const std::vector<std::string>& args)
{
    if (args.empty()) return 2;
    int rc = 0;
    for (const std::string& a : args) {
        MmsRef ref;
        if (!Ref(a, &ref, true)) return 2;
        vektest::MmsReadResult r = c.read(ref.domain, ref.item);
        if (r.value) {
            printf("%s = %s\n", ref.Text().c_str(), MmsValueText(*r.value).c_str());
        } else {
            printf("%s: %s\n", ref.Text().c_str(),
                   r.failure >= 0 ? DataAccessErrorText(r.failure).c_str() : "no answer");
            rc = 1;
        }
    }
    return rc;
}

int CmdOperate(vektest::MmsTestClient& c, const std::vector<std::string>& args)
{
    MmsRef ref;
    if (args.size() != 2 || !Ref(args[0], &ref, true)) return 2;
    if (args[1] != "true" && args[1] != "false") return 2;
    const std::string oper = OperItem(ref.item);
    if (oper.empty()) {
        fprintf(stderr, "mmscli: %s is not a controllable data object LN.DO\n", args[0].c_str());
        return 2;
    }
    MmsValuePtr value = BuildSpcOper(args[1] == "true", 1, NowMs(), "mmscli");
    const int result = c.write(ref.domain, oper, *value);
    if (result == -1) {
        printf("%s/%s %s: ok\n", ref.domain.c_str(), oper.c_str(), args[1].c_str());
        return 0;
    }
    printf("%s/%s %s: %s\n", ref.domain.c_str(), oper.c_str(), args[1].c_str(),
           result >= 0 ? DataAccessErrorText(result).c_str() : "no answer");
    return 1;
}

// The members of the data set the control block reports.
bool DataSetMembers(vektest::MmsTestClient& c, const MmsRef& rcb, std::vector<std::string>* members)
{
    vektest::MmsReadResult r = c.read(rcb.domain, rcb.item + "$DatSet");
    if (!r.value || (r.value->type() != MMS_VISIBLE_STRING && r.value->type() != MMS_STRING)) return false;
    MmsRef ds;
    std::string text = r.value->text();
    if (!ParseMmsRef(text, &ds) || ds.item.empty()) return false;
    return c.getNamedVariableListAttributes(ds.domain, ds.item, *members);
}

bool SetEnabled(vektest::MmsTestClient& c, const MmsRef& rcb, bool on)
{
    MmsValuePtr v = MmsValue::newBoolean(on);
    const int result = c.write(rcb.domain, rcb.item + "$RptEna", *v);
    if (result == -1) return true;
    printf("%s$RptEna %s: %s\n", rcb.Text().c_str(), on ? "true" : "false",
           result >= 0 ? DataAccessErrorText(result).c_str() : "no answer");
    return false;
}

// True when the server has closed the connection.
bool PeerClosed(int fd)
{
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Prints reports until count arrived, the time ran out or a stop.
int ListenReports(vektest::MmsTestClient& c, const std::vector<std::string>& members, long count,
                  long seconds)
{
    const uint64_t end = seconds > 0 ? NowMs() + static_cast<uint64_t>(seconds) * 1000 : 0;
    long got = 0;
    while (!g_stop && (count <= 0 || got < count)) {
        int wait = 500;
        if (end) {
            uint64_t now = NowMs();
            if (now >= end) break;
            wait = static_cast<int>(end - now < 500 ? end - now : 500);
        }
        std::vector<uint8_t> pdu;
        if (!c.receiveUnconfirmed(pdu, wait)) {
            if (!PeerClosed(c.fd())) continue;
            printf("connection lost\n");
            return 1;
        }
        Report report;
        std::string why;
        if (!DecodeReport(pdu.data(), pdu.size(), members, &report, &why)) {
            printf("unexpected PDU: %s\n", why.c_str());
            continue;
        }
        fputs(ReportText(report).c_str(), stdout);
        got++;
    }
    return count > 0 && got < count ? 1 : 0;
}

int CmdReport(vektest::MmsTestClient& c, const std::vector<std::string>& args)
{
    MmsRef ref;
    if (args.empty() || !Ref(args[0], &ref, true)) return 2;
    long count = 0, seconds = 0;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return 2;
        char* end = nullptr;
        long v = strtol(args[i + 1].c_str(), &end, 10);
        if (*end || v <= 0) return 2;
        if (args[i] == "-n") count = v;
        else if (args[i] == "-t") seconds = v;
        else return 2;
    }
    ref.item = RcbItem(ref.item);
    if (ref.item.empty()) {
        fprintf(stderr, "mmscli: %s is not a report control block LN.RP.NAME\n", args[0].c_str());
        return 2;
    }
    std::vector<std::string> members;
    if (!DataSetMembers(c, ref, &members)) {
        printf("%s: cannot read its data set\n", ref.Text().c_str());
        return 1;
    }
    if (!SetEnabled(c, ref, true)) return 1;
    printf("%s enabled, %zu members; waiting for reports\n", ref.Text().c_str(), members.size());
    const int rc = ListenReports(c, members, count, seconds);
    SetEnabled(c, ref, false);
    return rc;
}

int Run(vektest::MmsTestClient& c, const std::string& cmd, const std::vector<std::string>& args)
{
    if (cmd == "id") return args.empty() ? CmdId(c) : 2;
    if (cmd == "ls") return CmdLs(c, args);
    if (cmd == "read") return CmdRead(c, args);
    if (cmd == "report") return CmdReport(c, args);
    if (cmd == "operate") return CmdOperate(c, args);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string host = "127.0.0.1";
    int port = 102;
    int i = 1;
    for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (strcmp(argv[i], "-h") == 0) {
            host = argv[i + 1];
        } else if (strcmp(argv[i], "-p") == 0) {
            char* end = nullptr;
            long v = strtol(argv[i + 1], &end, 10);
            if (*end || v < 1 || v > 65535) break;
            port = static_cast<int>(v);
        } else {
            break;
        }
    }
    if (i >= argc || argv[i][0] == '-') {
        fputs(kUsage, stderr);
        return 2;
    }
    const std::string cmd = argv[i];
    const std::vector<std::string> args(argv + i + 1, argv + argc);
    static const char* const kCommands[] = {"id", "ls", "read", "report", "operate"};
    bool known = false;
    for (const char* k : kCommands) known = known || cmd == k;
    if (!known) {
        fputs(kUsage, stderr);
        return 2;
    }
    signal(SIGINT, OnStop);
    signal(SIGTERM, OnStop);
    signal(SIGPIPE, SIG_IGN);

    vektest::MmsTestClient client;
    if (!client.connect(host, port) || !client.associate()) {
        fprintf(stderr, "mmscli: no association with %s:%d: %s\n", host.c_str(), port,
                client.lastError().c_str());
        return 1;
    }
    const int rc = Run(client, cmd, args);
    if (rc == 2) fputs(kUsage, stderr);
    if (client.fd() >= 0) client.release();
    if (rc == 1 && !client.lastError().empty())
        fprintf(stderr, "mmscli: %s\n", client.lastError().c_str());
    return rc;
}
