// The command-line client: its parts (references, the Oper structure, the
// decoding of reports), and the program itself over TCP against a server
// on 127.0.0.1: what it prints, where, and its exit status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "iso/ber.h"
#include "mms/mms_data.h"
#include "mms/mms_pdu.h"
#include "mms_operate.h"
#include "mms_reference.h"
#include "mms_report.h"
#include "mms_value_text.h"
#include "ports.h"
#include "server_fixture.h"
#include "vektest.h"

// The first tests call the client's parsing, building, decoding and formatting functions directly,
// on values and PDUs made in memory. The later ones start the built program through Mmscli(),
// which returns its exit status and the text of both output streams as an Outcome to compare.
// Tests that need a peer create a RunningServer first and pass its port with -p; the command-line
// and refused-connection tests use a port nobody listens on. The expected statuses are 0 for
// success, 1 for a command that failed and 2 for a command line that was refused. The child gets
// this process's environment through environ.
extern char** environ;

using namespace iec61850::ber;

TEST(MmscliReference, ParsesDomainAndItemWithDotsOrDollars)
{
    // The item comes back with dollars whichever separator was typed. A domain alone parses, with
    // an empty item, so a command that needs an item has to refuse it itself, as read does in
    // BadCommandLinesSayWhatIsWrong. An empty part is refused wherever it stands: before the
    // slash, after it, between two dots or at the end.
    struct Case {
        const char* text;
        bool ok;
        const char* domain;
        const char* item;
    } cases[] = {
        {"ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f", true, "ANIEDMONT", "SENV_1_1$MX$EnvTmp$mag$f"},
        {"ANIEDMONT/SENV_1_1$MX$EnvTmp", true, "ANIEDMONT", "SENV_1_1$MX$EnvTmp"},
        {"ANIEDMONT", true, "ANIEDMONT", ""},
        {"ANIEDMONT/", false, "", ""},
        {"/LLN0", false, "", ""},
        {"ANIEDMONT/LLN0..RP", false, "", ""},
        {"ANIEDMONT/LLN0.", false, "", ""},
    };
    for (const Case& c : cases) {
        MmsRef ref;
        EXPECT_EQ(c.ok, ParseMmsRef(c.text, &ref)) << c.text;
        // After a refusal only the return value counts; what ref then holds is left open, and the
        // empty strings in those rows are never compared.
        if (!c.ok) continue;
        EXPECT_EQ(c.domain, ref.domain) << c.text;
        EXPECT_EQ(c.item, ref.item) << c.text;
    }
}

TEST(MmscliReference, ControlAndReportBlockItems)
{
    // The three spellings of one object give the same item: CO goes in after the logical node and
    // Oper at the end, each only where it is not there yet.
    EXPECT_EQ("lightGGIO_1_1$CO$SPCSO$Oper", OperItem("lightGGIO_1_1$SPCSO"));
    EXPECT_EQ("lightGGIO_1_1$CO$SPCSO$Oper", OperItem("lightGGIO_1_1$CO$SPCSO"));
    EXPECT_EQ("lightGGIO_1_1$CO$SPCSO$Oper", OperItem("lightGGIO_1_1$CO$SPCSO$Oper"));
    // An empty string is the refusal: here there is no data object after the node, and in the next
    // line the constraint is ST where only CO can be operated.
    EXPECT_EQ("", OperItem("lightGGIO_1_1"));
    EXPECT_EQ("", OperItem("lightGGIO_1_1$ST$SPCSO"));
    // Without a constraint RP is assumed, so a buffered block has to be named with its BR.
    EXPECT_EQ("LLN0$RP$urcbMeasure01", RcbItem("LLN0$urcbMeasure01"));
    EXPECT_EQ("LLN0$BR$brcb01", RcbItem("LLN0$BR$brcb01"));
    EXPECT_EQ("", RcbItem("LLN0$ST$Mod"));
}

// ctlVal, origin {orCat, orIdent}, ctlNum, T, Test, Check: the order and the
// types a server checks the written structure against.
TEST(MmscliOperate, OperStructureHasTheStandardShape)
{
    // The arguments are the value to set, the control number, the time in milliseconds since 1970
    // and the originator's name. The time ends in 123 ms so that a loss of the fraction of a
    // second would show.
    MmsValuePtr oper = BuildSpcOper(true, 7, 1700000000123ull, "me");
    ASSERT_EQ(MMS_STRUCTURE, oper->type());
    // Sizes and types are asserted, not just expected, because the element() calls below rely on
    // them.
    ASSERT_EQ(6u, oper->size());
    EXPECT_TRUE(oper->element(0)->getBoolean());
    const MmsValue* origin = oper->element(1);
    ASSERT_EQ(MMS_STRUCTURE, origin->type());
    ASSERT_EQ(2u, origin->size());
    // Originator category 3 is remote control in IEC 61850.
    EXPECT_EQ(3, origin->element(0)->getInteger());
    EXPECT_EQ(std::vector<uint8_t>({'m', 'e'}), origin->element(1)->octets());
    EXPECT_EQ(MMS_UNSIGNED, oper->element(2)->type());
    EXPECT_EQ(7u, oper->element(2)->getUnsigned());
    EXPECT_EQ(MMS_UTC_TIME, oper->element(3)->type());
    EXPECT_EQ(1700000000123ull, oper->element(3)->getUtcTimeMs());
    EXPECT_FALSE(oper->element(4)->getBoolean());
    EXPECT_EQ(MMS_BIT_STRING, oper->element(5)->type());
    EXPECT_EQ(2, oper->element(5)->bitCount());
}

namespace {

// Bit 0 is the leftmost when printed, and bits not listed stay 0: Bits(4, {1}) reads 0100.
MmsValuePtr Bits(int count, std::initializer_list<int> set)
{
    MmsValuePtr v = MmsValue::newBitString(count);
    for (int b : set) v->setBit(b, true);
    return v;
}

// An InformationReport on "RPT" with the given values.
std::vector<uint8_t> ReportPdu(const std::vector<MmsValuePtr>& values, const char* list = "RPT")
{
    // Each begin() opens a BER element and its mark closes it again, so the marks must be ended
    // innermost first. The name goes into the variable specification, the values into the list of
    // results after it. contextC(0) appears twice because context tags count afresh at each level:
    // first it is the information report, then the result list inside it.
    Writer w;
    Writer::Mark top = w.begin(iec61850::mms::tag::kUnconfirmed);
    Writer::Mark report = w.begin(contextC(0));
    Writer::Mark spec = w.begin(contextC(1));
    w.text(context(0), list);
    w.end(spec);
    Writer::Mark results = w.begin(contextC(0));
    for (const MmsValuePtr& v : values) iec61850::mms::writeData(w, *v);
    w.end(results);
    w.end(report);
    w.end(top);
    return w.take();
}

// The order matters: bit i of a report's inclusion bit string stands for kMembers[i].
const std::vector<std::string> kMembers = {"D/A$MX$X", "D/B$MX$Y", "D/C$MX$Z"};

}  // namespace

// Sequence number, data-set name and reasons selected in OptFlds; the
// inclusion bit string picks members 0 and 2.
TEST(MmscliReport, DecodesOptionalFieldsAndIncludedMembers)
{
    // A report is a flat list of values whose meaning depends on their place: report name,
    // OptFlds, the optional fields chosen there, the inclusion bits, then the data and the
    // reasons. A value pushed out of order would be read as a different field.
    std::vector<MmsValuePtr> v;
    v.push_back(MmsValue::newVisibleString("urcb01"));
    // Bit 1 selects the sequence number, bit 3 the reasons and bit 4 the data-set name. The name
    // is sent before the inclusion bits although its bit comes after that of the reasons, which
    // follow the data.
    v.push_back(Bits(10, {1, 3, 4}));
    v.push_back(MmsValue::newUnsigned(42));
    v.push_back(MmsValue::newVisibleString("D/LLN0$ds"));
    v.push_back(Bits(3, {0, 2}));
    // All included values come first, then all reasons in the same order, so the reason for 31.5
    // is two places further on, not next to it.
    v.push_back(MmsValue::newFloat(31.5f));
    v.push_back(MmsValue::newBoolean(true));
    // In a reason, bit 1 is data-change and bit 3 data-update; the second reason sets both and is
    // printed as a list with a comma.
    v.push_back(Bits(7, {1}));
    v.push_back(Bits(7, {1, 3}));
    std::vector<uint8_t> pdu = ReportPdu(v);

    Report r;
    std::string why;
    ASSERT_TRUE(DecodeReport(pdu.data(), pdu.size(), kMembers, &r, &why)) << why;
    EXPECT_EQ("urcb01", r.rptId);
    EXPECT_TRUE(r.hasSeqNum);
    EXPECT_EQ(42u, r.seqNum);
    EXPECT_EQ("D/LLN0$ds", r.dataSet);
    ASSERT_EQ(2u, r.entries.size());
    EXPECT_EQ("D/A$MX$X", r.entries[0].ref);
    EXPECT_EQ("31.5", r.entries[0].value);
    EXPECT_EQ("data-change", r.entries[0].reason);
    // Entries are numbered without gaps: entry 1 is member 2, since member 1 was not included.
    EXPECT_EQ("D/C$MX$Z", r.entries[1].ref);
    EXPECT_EQ("true", r.entries[1].value);
    EXPECT_EQ("data-change,data-update", r.entries[1].reason);
}

// With data references in OptFlds, they name the entries.
TEST(MmscliReport, DataReferencesNameTheEntries)
{
    std::vector<MmsValuePtr> v;
    v.push_back(MmsValue::newVisibleString("r"));
    // Bit 5 alone: no sequence number or data-set name, so the inclusion bits follow OptFlds
    // directly, and the reference of each included member stands before the values.
    v.push_back(Bits(10, {5}));
    v.push_back(Bits(3, {1}));
    v.push_back(MmsValue::newVisibleString("D/B$MX$Y"));
    v.push_back(MmsValue::newInteger(-3));
    std::vector<uint8_t> pdu = ReportPdu(v);
    Report r;
    std::string why;
    // The member list is empty on purpose, so the name can only have come from the report itself.
    ASSERT_TRUE(DecodeReport(pdu.data(), pdu.size(), {}, &r, &why)) << why;
    ASSERT_EQ(1u, r.entries.size());
    EXPECT_EQ("D/B$MX$Y", r.entries[0].ref);
    EXPECT_EQ("-3", r.entries[0].value);
}

TEST(MmscliReport, RejectsWhatIsNoWellFormedReport)
{
    // A valid start that announces members 0 and 1 and nothing optional. Exactly two values would
    // complete it, and each case that uses it spoils one thing.
    auto base = [] {
        std::vector<MmsValuePtr> v;
        v.push_back(MmsValue::newVisibleString("r"));
        v.push_back(Bits(10, {}));
        v.push_back(Bits(3, {0, 1}));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> pdu;
    };
    std::vector<Case> cases;
    {
        auto v = base();
        v.push_back(MmsValue::newInteger(1));  // one value for two members
        cases.push_back({"fewer values than included members", ReportPdu(v)});
    }
    {
        auto v = base();
        for (int i = 0; i < 3; i++) v.push_back(MmsValue::newInteger(i));
        cases.push_back({"more values than announced", ReportPdu(v)});
    }
    {
        auto v = base();
        v.push_back(MmsValue::newInteger(1));
        v.push_back(MmsValue::newInteger(2));
        // The two values are correct here, so only the list name can be the ground for refusal.
        cases.push_back({"another list", ReportPdu(v, "XYZ")});
    }
    {
        std::vector<MmsValuePtr> v;
        v.push_back(MmsValue::newVisibleString("r"));
        v.push_back(Bits(10, {1}));  // SeqNum announced, a text sent
        v.push_back(MmsValue::newVisibleString("x"));
        v.push_back(Bits(1, {}));
        cases.push_back({"SeqNum of the wrong type", ReportPdu(v)});
    }
    // The second byte announces 16 bytes of content, but only one follows; the decoder must not
    // read past the size it is given.
    cases.push_back({"truncated PDU", std::vector<uint8_t>{0xA3, 0x10, 0xA0}});
    for (const Case& c : cases) {
        Report r;
        std::string why;
        EXPECT_FALSE(DecodeReport(c.pdu.data(), c.pdu.size(), kMembers, &r, &why)) << c.what;
        // A refusal must also come with a reason.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// A structure is printed in braces with its members separated by commas, each formatted as it
// would be alone.
TEST(MmscliValueText, OneLinePerValue)
{
    MmsValuePtr s = MmsValue::newStructure();
    // 25.3 has no exact float value; the text must still be the short form, without the digits of
    // the rounding error.
    s->append(MmsValue::newFloat(25.3f));
    s->append(Bits(4, {1}));
    // 86400123 ms is one day (86400000 ms) and 123 ms after the start of 1970, hence January 2 at
    // 00:00:00.123.
    s->append(MmsValue::newUtcTime(86400123));
    EXPECT_EQ("{25.3, 0100, 1970-01-02T00:00:00.123Z}", MmsValueText(*s));
    const uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ("0AFF", MmsValueText(*MmsValue::newOctetString(bytes, 2)));
    EXPECT_EQ("\"QX\"", MmsValueText(*MmsValue::newVisibleString("QX")));
    EXPECT_EQ("object-non-existent", DataAccessErrorText(10));
    // A code without a name keeps its number in the text, so nothing the server answered is lost.
    EXPECT_EQ("data-access-error-99", DataAccessErrorText(99));
}

namespace {

// The status also stays -1 when the program could not be started, so a failed start matches no
// status the tests expect.
struct Outcome {
    int status = -1;  // the exit status; -1 when it did not exit
    std::string out, err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs bin/mmscli with the arguments; standard output and error apart.
Outcome Mmscli(const std::vector<std::string>& args)
{
    // The directory must outlive the child and the reading of both files, so their text is copied
    // into the Outcome before this function returns.
    vektest::TempDir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    std::vector<std::string> argv = {vektest::BinDir() + "/mmscli"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // These pointers lead into the strings of argv, which must not be changed or grown from here
    // until the spawn. The null pointer ends the list, as posix_spawn requires.
    for (std::string& a : argv) cargv.push_back(&a[0]);
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Descriptors 1 and 2 go to files instead of pipes, so the child cannot block on a full pipe
    // while this process only waits for it.
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Outcome o;
    const int spawned = posix_spawn(&pid, cargv[0], &files, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns an error number; when it is not 0 there is no child to wait for and no
    // output to read.
    if (spawned != 0) return o;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1, which keeps a crash
    // apart from an ordinary failure with 1. The files are read only now, when the child can write
    // no more.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = FileText(out);
    o.err = FileText(err);
    return o;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// The search goes on one character after each hit, so overlapping hits count too.
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

std::string Show(const Outcome& o)
{
    return "exit " + std::to_string(o.status) + "\nstdout:\n" + o.out + "stderr:\n" + o.err;
}

// Written with dots, as a user would type it; the program prints it with dollars, which is why the
// expected texts below hold LLN0$RP$urcbMeasure01.
const char kRcb[] = "ANIEDMONT/LLN0.RP.urcbMeasure01";

}  // namespace

TEST(MmscliCommandLine, HelpGoesToStandardOutputAndExitsZero)
{
    // Help wins wherever it stands, even after a complete report command, and needs no server:
    // none is started here.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-p", "1", "--help"}, {"report", kRcb, "--help"}}) {
        const Outcome o = Mmscli(args);
        EXPECT_EQ(0, o.status) << args[0] << "\n" << Show(o);
        EXPECT_TRUE(Has(o.out, "usage: mmscli")) << Show(o);
        EXPECT_TRUE(Has(o.out, "--trgops LIST")) << Show(o);
        EXPECT_EQ("", o.err) << Show(o);
    }
}

// Each is refused before any connection (nothing listens on the port), with
// what is wrong ahead of the usage on standard error.
TEST(MmscliCommandLine, BadCommandLinesSayWhatIsWrong)
{
    // With no server behind this port, a client that tried to connect before checking its
    // arguments would end with status 1 instead of 2.
    const std::string closed = std::to_string(vektest::FreePort());
    // The numeric rows sit on the limits: 65536 and 4294967296 are one above the highest values
    // accepted, and 0 is refused for -n. The list "dchg," ends in a comma and so holds an empty
    // second option, which is refused by its empty name.
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{}, "no command given"},
        {{"frob"}, "unknown command frob"},
        {{"-x", "id"}, "unknown option -x"},
        {{"-p", "80x", "id"}, "-p needs a port 1..65535, not 80x"},
        {{"-p", "65536", "id"}, "-p needs a port 1..65535, not 65536"},
        {{"-h"}, "-h needs a value"},
        {{"id", "x"}, "id takes no arguments"},
        {{"ls", "A", "B"}, "ls takes one DOMAIN[/LN] at most"},
        {{"read"}, "read needs at least one REF"},
        {{"read", "ANIEDMONT"}, "ANIEDMONT is not a reference DOMAIN/ITEM"},
        {{"operate", "ANIEDMONT/lightGGIO_1_1.SPCSO", "on"}, "operate takes true or false, not on"},
        {{"operate", "ANIEDMONT/LLN0", "true"}, "ANIEDMONT/LLN0 is not a controllable data object"},
        {{"report", "ANIEDMONT/LLN0.ST.Mod"}, "ANIEDMONT/LLN0.ST.Mod is not a report control block"},
        {{"report", kRcb, "-n", "0"}, "-n needs a positive number, not 0"},
        {{"report", kRcb, "-t", "1s"}, "-t needs a positive number, not 1s"},
        {{"report", kRcb, "-t"}, "-t needs a value"},
        {{"report", kRcb, "--trgops", "dchg,often"}, "unknown trigger option 'often'"},
        {{"report", kRcb, "--trgops", "dchg,"}, "unknown trigger option ''"},
        {{"report", kRcb, "--intgpd", "4294967296"}, "--intgpd needs milliseconds 0..4294967295"},
        {{"report", kRcb, "--intgpd", "-1"}, "--intgpd needs milliseconds 0..4294967295"},
        {{"report", kRcb, "--fast"}, "unknown report option --fast"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The closed port goes in front unless the case tests -p itself: {"frob"} runs as -p PORT
        // frob. The test for empty comes first because args[0] does not exist in the case without
        // a command.
        if (args.empty() || args[0] != "-p") args.insert(args.begin(), {"-p", closed});
        const Outcome o = Mmscli(args);
        EXPECT_EQ(2, o.status) << c.error << "\n" << Show(o);
        EXPECT_TRUE(Has(o.err, std::string("mmscli: ") + c.error)) << Show(o);
        EXPECT_TRUE(Has(o.err, "usage: mmscli")) << Show(o);
        EXPECT_EQ("", o.out) << Show(o);
    }
}

TEST(MmscliErrors, NoServerSaysTheConnectionWasRefused)
{
    const std::string port = std::to_string(vektest::FreePort());
    // No -h is given, so the address in the message also shows the default host.
    const Outcome o = Mmscli({"-p", port, "id"});
    EXPECT_EQ(1, o.status) << Show(o);
    EXPECT_TRUE(Has(o.err, "mmscli: cannot connect to 127.0.0.1:" + port + ": Connection refused"))
        << Show(o);
}

// A name that does not exist: the domain when it is the domain that is
// missing, else what the server answered. Per-item results of read go to
// standard output, failures of the command to standard error.
TEST(MmscliErrors, MissingNamesSayWhatIsMissing)
{
    vektest::RunningServer srv;
    const std::string port = std::to_string(srv.port());
    // The flag onStdout tells which stream must hold the text. The exit status is 1 either way, so
    // a script can notice a failed read or operate without parsing the output. One server serves
    // all the rows, as none of them changes anything in it.
    struct Case {
        std::vector<std::string> args;
        bool onStdout;
        const char* text;
    } cases[] = {
        {{"ls", "NOSUCH"}, false, "mmscli: domain NOSUCH not found\n"},
        {{"ls", "ANIEDMONT/NOSUCH_1_1"}, false, "mmscli: ANIEDMONT/NOSUCH_1_1 not found\n"},
        {{"read", "NOSUCH/LLN0.ST.Mod.stVal"}, true,
         "NOSUCH/LLN0$ST$Mod$stVal: domain NOSUCH not found\n"},
        {{"read", "ANIEDMONT/NOSUCH_1_1.MX.X"}, true, "ANIEDMONT/NOSUCH_1_1$MX$X: object-non-existent\n"},
        {{"report", "NOSUCH/LLN0.RP.urcbMeasure01"}, false, "mmscli: domain NOSUCH not found\n"},
        {{"report", "ANIEDMONT/LLN0.RP.nosuch"}, false,
         "mmscli: report control block ANIEDMONT/LLN0$RP$nosuch not found\n"},
        {{"operate", "NOSUCH/lightGGIO_1_1.SPCSO", "true"}, true,
         "NOSUCH/lightGGIO_1_1$CO$SPCSO$Oper true: domain NOSUCH not found\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-p", port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = Mmscli(args);
        EXPECT_EQ(1, o.status) << c.text << Show(o);
        EXPECT_TRUE(Has(c.onStdout ? o.out : o.err, c.text)) << c.text << Show(o);
    }
}

// The server refuses an operate of an object without a handler and says why
// in LastApplError ahead of the write response.
TEST(MmscliErrors, RefusedOperateGivesTheServersCause)
{
    vektest::RunningServer srv;
    const Outcome o = Mmscli({"-p", std::to_string(srv.port()), "operate",
                              "ANIEDMONT/lightGGIO_1_1.SPCSO", "true"});
    EXPECT_EQ(1, o.status) << Show(o);
    // The write result and the cause from LastApplError are joined in one line, on standard output
    // like other results for a single item.
    EXPECT_TRUE(Has(o.out, "ANIEDMONT/lightGGIO_1_1$CO$SPCSO$Oper true: object-access-denied "
                           "(Error unknown, AddCause not-supported)\n"))
        << Show(o);
}

// Another client holds the unbuffered block: the first refused write is
// named with the server's answer, and the block is not taken over.
TEST(MmscliErrors, ABlockReservedByAnotherClientIsRefused)
{
    vektest::RunningServer srv;
    // The holder has to live until the loop is done: an unbuffered block is reserved for an
    // association, and ending that one would free it for the client under test.
    auto holder = srv.associate();
    // A write answers -1 on success; other numbers are data access errors.
    ASSERT_EQ(-1, holder->write("ANIEDMONT", "LLN0$RP$urcbMeasure01$RptEna", *MmsValue::newBoolean(true)));
    // The options decide which write comes first and so which one is refused: without any it is
    // RptEna, with --trgops it is TrgOps, whose 010000 is dchg alone.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, {"--trgops", "dchg"}}) {
        std::vector<std::string> args = {"-p", std::to_string(srv.port()), "report", kRcb, "-t", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome o = Mmscli(args);
        EXPECT_EQ(1, o.status) << Show(o);
        const std::string written = extra.empty() ? "$RptEna true: " : "$TrgOps 010000: ";
        EXPECT_TRUE(Has(o.err, "mmscli: ANIEDMONT/LLN0$RP$urcbMeasure01" + written)) << Show(o);
        EXPECT_FALSE(Has(o.out, "enabled")) << Show(o);
    }
}

// The block as configured reports data changes, data updates and GI, with
// no integrity period; each run gets a fresh server.
TEST(MmscliReport, TriggerOptionsIntegrityPeriodAndGeneralInterrogation)
{
    // A count of -1 in reports means that the number is not checked. It is used for the last row,
    // where it depends on timing: 1000 reports at 100 ms would take 100 s, so 2 s can never be
    // enough, yet some may arrive.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        int reports;
        const char* text;  // the reason on stdout when it exits 0, else the error
    } cases[] = {
        {"integrity reports once period is a trigger and IntgPd is set",
         {"--trgops", "dchg,period", "--intgpd", "200", "-n", "2", "-t", "20"}, 0, 2, " (integrity)\n"},
        {"a GI report when asked for", {"--gi", "-n", "1", "-t", "20"}, 0, 1,
         " (general-interrogation)\n"},
        {"no GI report once gi is no trigger", {"--trgops", "dchg", "--gi", "-t", "2"}, 1, 0,
         "mmscli: no report within 2 s\n"},
        {"nothing changes, nothing is reported", {"-t", "1"}, 1, 0, "mmscli: no report within 1 s\n"},
        {"fewer integrity reports than asked for",
         {"--trgops", "period", "--intgpd", "100", "-n", "1000", "-t", "2"}, 1, -1,
         " of 1000 reports within 2 s\n"},
    };
    for (const Case& c : cases) {
        vektest::RunningServer srv;
        std::vector<std::string> args = {"-p", std::to_string(srv.port()), "report", kRcb};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = Mmscli(args);
        EXPECT_EQ(c.status, o.status) << c.what << "\n" << Show(o);
        // This line is expected in the failing rows too: enabling worked, and only the reports are
        // missing or too few.
        EXPECT_TRUE(Has(o.out, "ANIEDMONT/LLN0$RP$urcbMeasure01 enabled, 6 members")) << c.what << "\n" << Show(o);
        // The blank after the name matters, and so does the word before it: the "enabled" line
        // holds the block's name as well but is not counted.
        if (c.reports >= 0)
            EXPECT_EQ(c.reports, Count(o.out, "report urcbMeasure01 ")) << c.what << "\n" << Show(o);
        EXPECT_TRUE(Has(c.status == 0 ? o.out : o.err, c.text)) << c.what << "\n" << Show(o);
    }
}

// What the options wrote stays in the block, read back by another client:
// TrgOps bit 0 reserved, then dchg, qchg, dupd, period, gi.
TEST(MmscliReport, OptionsAreWrittenToTheBlock)
{
    vektest::RunningServer srv;
    // The one report that ends the run comes from --gi. The period is no trigger in this list, so
    // the longest IntgPd can be written without anything having to wait for it.
    const Outcome o = Mmscli({"-p", std::to_string(srv.port()), "report", kRcb, "--trgops", "qchg,gi",
                              "--intgpd", "4294967295", "--gi", "-n", "1", "-t", "20"});
    // Nothing below means anything unless the run succeeded; by now the program has ended, so its
    // association no longer holds the block.
    ASSERT_EQ(0, o.status) << Show(o);
    auto client = srv.associate();
    vektest::MmsReadResult trgOps = client->read("ANIEDMONT", "LLN0$RP$urcbMeasure01$TrgOps");
    vektest::MmsReadResult intgPd = client->read("ANIEDMONT", "LLN0$RP$urcbMeasure01$IntgPd");
    vektest::MmsReadResult enabled = client->read("ANIEDMONT", "LLN0$RP$urcbMeasure01$RptEna");
    // Each value is checked before it is dereferenced below; a failed read would leave none.
    ASSERT_TRUE(trgOps.value && intgPd.value && enabled.value);
    // Bit 2 is qchg and bit 5 is gi. That dchg and dupd are 0 shows that the list replaces the
    // configured triggers and does not add to them.
    EXPECT_EQ("001001", MmsValueText(*trgOps.value));
    EXPECT_EQ(4294967295u, intgPd.value->getUnsigned());
    EXPECT_FALSE(enabled.value->getBoolean()) << "disabled again on the way out";
}
