/*
 * Splits what the user typed into domain and item, and completes short item names to the full
 * names of an Oper structure or a report control block.
 */
#include "mms_reference.h"

#include <algorithm>
#include <vector>

namespace {

// Always gives at least one level: an empty item yields one empty string, and "A$$B" yields an
// empty level in the middle.
std::vector<std::string> Levels(const std::string& item)
{
    std::vector<std::string> levels;
    size_t from = 0;
    for (;;) {
        size_t sep = item.find('$', from);
        levels.push_back(item.substr(from, sep - from));
        if (sep == std::string::npos) return levels;
        from = sep + 1;
    }
}

std::string Join(const std::vector<std::string>& levels)
{
    std::string item;
    for (const std::string& level : levels) item += (item.empty() ? "" : "$") + level;
    return item;
}

}  // namespace

bool ParseMmsRef(const std::string& text, MmsRef* ref)
{
    size_t slash = text.find('/');
    ref->domain = text.substr(0, slash);
    ref->item = slash == std::string::npos ? "" : text.substr(slash + 1);
    // Only the item is converted, so a dot in the domain stays. "D/LN.MX.A" becomes domain "D" and
    // item "LN$MX$A".
    std::replace(ref->item.begin(), ref->item.end(), '.', '$');
    if (ref->domain.empty() || (slash != std::string::npos && ref->item.empty())) return false;
    if (ref->item.empty()) return true;
    for (const std::string& level : Levels(ref->item))
        if (level.empty()) return false;
    return true;
}

std::string OperItem(const std::string& item)
{
    std::vector<std::string> l = Levels(item);
    // "LN$DO" becomes "LN$CO$DO$Oper"; the three-level form already has CO and gains only the last
    // level.
    if (l.size() == 2) return Join({l[0], "CO", l[1], "Oper"});
    if (l.size() == 3 && l[1] == "CO") return Join({l[0], "CO", l[2], "Oper"});
    if (l.size() == 4 && l[1] == "CO" && l[3] == "Oper") return item;
    return "";
}

std::string RcbItem(const std::string& item)
{
    std::vector<std::string> l = Levels(item);
    if (l.size() == 2) return Join({l[0], "RP", l[1]});
    if (l.size() == 3 && (l[1] == "RP" || l[1] == "BR")) return item;
    return "";
}
