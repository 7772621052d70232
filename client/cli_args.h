// mmscli's command line: options, the command and its arguments, all
// checked before any connection is made.
#ifndef VEK_CLI_ARGS_H
#define VEK_CLI_ARGS_H

#include <string>
#include <vector>

#include "mms_rcb.h"
#include "mms_reference.h"

struct CliArgs {
    std::string host = "127.0.0.1";
    int port = 102;
    std::string command;       // id, ls, read, report or operate
    std::vector<MmsRef> refs;  // ls: none or one; read: one or more; operate: the
                               // Oper structure; report: the control block
    bool ctlVal = false;       // operate
    long count = 0;            // report -n; 0: no limit
    long seconds = 0;          // report -t; 0: no limit
    RcbSettings rcb;           // report
};

enum class CliVerdict { Run, Help, Usage };

// Usage comes with what is wrong in error.
CliVerdict ParseCliArgs(const std::vector<std::string>& argv, CliArgs* args, std::string* error);

extern const char kMmscliUsage[];

#endif
