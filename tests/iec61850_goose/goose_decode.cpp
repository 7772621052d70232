/*
 * Turns captured frames into rows of text by writing them to a pcap file and having tshark print
 * chosen fields, one line per frame. The field list sets both the arguments and the order in which
 * cells are read back, so the two cannot drift apart. The file is left on disk, which lets
 * dissect() read the same path afterwards; the caller removes it.
 */
#include "goose_decode.h"

#include "tshark_capture.h"

#include <sstream>

namespace vektest {

const std::vector<std::string> kGooseFields = {
    "frame.time_epoch",  "eth.dst",       "vlan.priority",   "vlan.id",
    "vlan.etype",        "goose.appid",   "goose.length",    "goose.gocbRef",
    "goose.timeAllowedtoLive", "goose.datSet", "goose.goID", "goose.t",
    "goose.stNum",       "goose.sqNum",   "goose.simulation", "goose.confRev",
    "goose.ndsCom",      "goose.numDatSetEntries", "goose.boolean", "goose.floating_point",
};

std::vector<GooseRow> decodeGoose(const std::string& path,
                                  const std::vector<CapturedFrame>& frames)
{
    std::vector<GooseRow> rows;
    if (!writePcap(path, frames))
        return rows;
    // A field that occurs several times in a frame keeps all its values in one cell, such as
    // "1,1,0".
    std::vector<std::string> args = {"tshark", "-r", path, "-Y", "goose", "-T", "fields",
                                     "-E", "separator=|", "-E", "occurrence=a",
                                     "-E", "aggregator=,"};
    for (const std::string& f : kGooseFields) {
        args.push_back("-e");
        args.push_back(f);
    }
    std::istringstream lines(runCapture(args));
    std::string line;
    while (std::getline(lines, line)) {
        GooseRow row;
        std::istringstream cells(line);
        std::string cell;
        for (const std::string& f : kGooseFields) {
            std::getline(cells, cell, '|');
            row[f] = cell;
            // When a line runs out of cells getline leaves the string untouched, and the last
            // value would spread into the remaining fields.
            cell.clear();
        }
        rows.push_back(row);
    }
    return rows;
}

std::string dissect(const std::string& path)
{
    return runCapture({"tshark", "-r", path, "-V"});
}

} // namespace vektest
