/*
 * Turns the words of the command line into a filled CliArgs, or into an error text and a Usage
 * verdict. ParseCliArgs reads the leading global options, finds the command word in kCommands and
 * hands the words after it to that entry's parser. The parsers check references through Ref and
 * numbers through Number, and store what they find in args. Values are stored as parsing goes
 * along, so after a Usage verdict args may hold part of the input.
 */
#include "cli_args.h"

#include <cstdint>

// The option names, the defaults and the list of trigger options are repeated here by hand, so a
// change in the parsers below or in CliArgs needs the same change in this text.
const char kMmscliUsage[] =
    "usage: mmscli [-h HOST] [-p PORT] COMMAND ARGS\n"
    "       mmscli --help\n"
    "  id                        vendor, model and revision of the server\n"
    "  ls [DOMAIN[/LN]]          logical devices and their logical nodes; with\n"
    "                            a node, every variable under it\n"
    "  read REF...               read values, REF = DOMAIN/ITEM, e.g.\n"
    "                            ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f ('.' or '$')\n"
    "  report RCB [OPTIONS]      enable a report control block (DOMAIN/LN.RP.NAME)\n"
    "                            and print the reports that arrive, until COUNT\n"
    "                            reports, SECONDS passed or Ctrl-C\n"
    "    -n COUNT                stop after COUNT reports\n"
    "    -t SECONDS              stop after SECONDS; fewer reports than COUNT,\n"
    "                            or none at all, is an error\n"
    "    --trgops LIST           first set the trigger options (TrgOps) to LIST,\n"
    "                            comma-separated: dchg, qchg, dupd, period, gi\n"
    "    --intgpd MS             first set the integrity period (IntgPd) in ms;\n"
    "                            integrity reports need period in TrgOps\n"
    "    --gi                    ask for a general interrogation once enabled\n"
    "  operate REF true|false    operate a single-point control (DOMAIN/LN.DO),\n"
    "                            direct control with normal security\n"
    "HOST defaults to 127.0.0.1, PORT to 102. Exit status 0 when done, 1 when the\n"
    "server refused, did not answer or sent too few reports, 2 for a bad command\n"
    "line.\n";

namespace {

// A whole decimal number in [min, max], no sign and nothing after it.
bool Number(const std::string& text, uint64_t min, uint64_t max, uint64_t* out)
{
    // UINT64_MAX has 20 digits, so longer text is refused at once, even if it is padded with
    // zeros. Shorter leading zeros pass: "007" gives 7.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        // Tested before the multiplication, which would otherwise wrap around unnoticed. For
        // 18446744073709551616 the last step has v = 1844674407370955161 and digit 6; the limit is
        // then 1844674407370955160, so the text is refused. With a last digit of 5 the limit
        // equals v and the number is accepted.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v < min || v > max) return false;
    *out = v;
    return true;
}

// Returns false in every case, so a parser can store the message and leave in one return
// statement.
bool Fail(std::string* error, const std::string& what)
{
    *error = what;
    return false;
}

// With needItem a bare DOMAIN is refused although ParseMmsRef accepts it; ls passes false because
// it may list a whole domain.
bool Ref(const std::string& text, bool needItem, MmsRef* ref, std::string* error)
{
    if (ParseMmsRef(text, ref) && (!needItem || !ref->item.empty())) return true;
    return Fail(error, text + " is not a reference " + (needItem ? "DOMAIN/ITEM" : "DOMAIN[/ITEM]"));
}

bool ParseLs(const std::vector<std::string>& a, CliArgs* args, std::string* error)
{
    if (a.size() > 1) return Fail(error, "ls takes one DOMAIN[/LN] at most");
    MmsRef ref;
    // Without an argument refs stays empty, which is how the caller tells a listing of all domains
    // from a listing of one.
    if (a.size() == 1 && !Ref(a[0], false, &ref, error)) return false;
    if (a.size() == 1) args->refs.push_back(ref);
    return true;
}

bool ParseRead(const std::vector<std::string>& a, CliArgs* args, std::string* error)
{
    if (a.empty()) return Fail(error, "read needs at least one REF");
    for (const std::string& text : a) {
        MmsRef ref;
        if (!Ref(text, true, &ref, error)) return false;
        args->refs.push_back(ref);
    }
    return true;
}

bool ParseOperate(const std::vector<std::string>& a, CliArgs* args, std::string* error)
{
    if (a.size() != 2) return Fail(error, "operate needs REF and true or false");
    MmsRef ref;
    if (!Ref(a[0], true, &ref, error)) return false;
    // The reference given names the data object; what goes into args is the item OperItem derives
    // from it. An empty result means that the item has no such form, and the message then quotes
    // the text as typed.
    ref.item = OperItem(ref.item);
    if (ref.item.empty()) return Fail(error, a[0] + " is not a controllable data object LN.DO");
    if (a[1] != "true" && a[1] != "false")
        return Fail(error, "operate takes true or false, not " + a[1]);
    args->refs.push_back(ref);
    args->ctlVal = a[1] == "true";
    return true;
}

bool ParseReport(const std::vector<std::string>& a, CliArgs* args, std::string* error)
{
    if (a.empty()) return Fail(error, "report needs a report control block RCB");
    MmsRef ref;
    if (!Ref(a[0], true, &ref, error)) return false;
    // Replaces the item as typed by the one RcbItem returns, with empty again meaning a wrong
    // form.
    ref.item = RcbItem(ref.item);
    if (ref.item.empty()) return Fail(error, a[0] + " is not a report control block LN.RP.NAME");
    args->refs.push_back(ref);
    RcbSettings& rcb = args->rcb;
    // Options may come in any order, and a repeated one overwrites the earlier value. In "RCB -n 5
    // --gi", i = 1 is -n, the increment further down moves i to 2 for the value 5, and the loop
    // goes on with --gi at 3.
    for (size_t i = 1; i < a.size(); i++) {
        const std::string& opt = a[i];
        if (opt == "--gi") {
            rcb.gi = true;
            continue;
        }
        if (opt != "-n" && opt != "-t" && opt != "--trgops" && opt != "--intgpd")
            return Fail(error, "unknown report option " + opt);
        // The next word is taken as the value whatever it looks like, so "-n -t" fails in Number
        // on "-t" and not as a missing value.
        if (++i == a.size()) return Fail(error, opt + " needs a value");
        const std::string& value = a[i];
        uint64_t v = 0;
        if (opt == "--trgops") {
            std::string bad;
            if (!ParseTrgOps(value, &rcb.trgOps, &bad))
                return Fail(error, "unknown trigger option '" + bad +
                                       "' (TrgOps: dchg, qchg, dupd, period, gi)");
            // The flag is kept apart from the value so that an option that was given can be told
            // from one that was left out.
            rcb.setTrgOps = true;
        } else if (opt == "--intgpd") {
            // Zero is accepted here, unlike for -n and -t; setIntgPd is what marks it as a period
            // asked for. The upper bound makes the cast to 32 bits lossless.
            if (!Number(value, 0, UINT32_MAX, &v))
                return Fail(error, "--intgpd needs milliseconds 0..4294967295, not " + value);
            rcb.setIntgPd = true;
            rcb.intgPdMs = static_cast<uint32_t>(v);
        } else {
            // Zero is refused because it stands for "no limit" in count and seconds. The upper
            // bound fits a long of 32 bits too.
            if (!Number(value, 1, 1000000000, &v))
                return Fail(error, opt + " needs a positive number, not " + value);
            (opt == "-n" ? args->count : args->seconds) = static_cast<long>(v);
        }
    }
    return true;
}

// One command word and its parser. The parser gets the words after the command and returns false
// once it has written the error text.
struct Command {
    const char* name;
    bool (*parse)(const std::vector<std::string>&, CliArgs*, std::string*);
};

bool ParseId(const std::vector<std::string>& a, CliArgs*, std::string* error)
{
    return a.empty() || Fail(error, "id takes no arguments");
}

// A new command needs an entry here, a parser above and its lines in kMmscliUsage.
const Command kCommands[] = {
    {"id", ParseId},           {"ls", ParseLs},         {"read", ParseRead},
    {"report", ParseReport},   {"operate", ParseOperate},
};

}  // namespace

CliVerdict ParseCliArgs(const std::vector<std::string>& argv, CliArgs* args, std::string* error)
{
    // Looked for in all words before anything else is checked, so --help wins over a mistake
    // elsewhere on the line, and the loop below need not know it.
    for (const std::string& a : argv)
        if (a == "--help") return CliVerdict::Help;
    size_t i = 0;
    // Global options come in pairs of name and value, hence the step of two. The first word
    // without a leading '-' is the command; a -h or -p after it belongs to the command's own
    // arguments.
    for (; i < argv.size() && argv[i][0] == '-'; i += 2) {
        const std::string& opt = argv[i];
        // The comma operator stores the message first and then yields the verdict that is
        // returned.
        if (opt != "-h" && opt != "-p") return *error = "unknown option " + opt, CliVerdict::Usage;
        if (i + 1 == argv.size()) return *error = opt + " needs a value", CliVerdict::Usage;
        uint64_t port = 0;
        if (opt == "-h") {
            args->host = argv[i + 1];
        } else if (Number(argv[i + 1], 1, 65535, &port)) {
            args->port = static_cast<int>(port);
        } else {
            return *error = "-p needs a port 1..65535, not " + argv[i + 1], CliVerdict::Usage;
        }
    }
    if (i == argv.size()) return *error = "no command given", CliVerdict::Usage;
    args->command = argv[i];
    const std::vector<std::string> rest(argv.begin() + i + 1, argv.end());
    for (const Command& c : kCommands)
        if (args->command == c.name)
            return c.parse(rest, args, error) ? CliVerdict::Run : CliVerdict::Usage;
    *error = "unknown command " + args->command;
    return CliVerdict::Usage;
}
