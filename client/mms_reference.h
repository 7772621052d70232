// References as a user types them: "DOMAIN/ITEM", where ITEM joins the
// levels of an MMS named variable with '$' or, easier on a shell, with '.'
// ("ANIEDMONT/SENV_1_1.MX.EnvTmp.mag.f").
#ifndef VEK_MMS_REFERENCE_H
#define VEK_MMS_REFERENCE_H

#include <string>

struct MmsRef {
    std::string domain;
    std::string item;  // empty for the domain alone

    std::string Text() const { return item.empty() ? domain : domain + "/" + item; }
};

// False when text has no domain, or an empty level in the item.
bool ParseMmsRef(const std::string& text, MmsRef* ref);

// The Oper structure of a controllable data object given as "LN$DO",
// "LN$CO$DO" or "LN$CO$DO$Oper"; empty when item is none of these.
std::string OperItem(const std::string& item);

// A report control block given as "LN$RP$NAME", "LN$BR$NAME" or "LN$NAME"
// (taken as unbuffered); empty when item is none of these.
std::string RcbItem(const std::string& item);

#endif
