// VariableAccessSpecification of Read and Write: a list of named
// variables, or the name of a named variable list, resolved to the
// variables they address.
#ifndef IEC61850_MMS_VARIABLE_ACCESS_H
#define IEC61850_MMS_VARIABLE_ACCESS_H

#include "iso/ber.h"
#include "mms/mms_device.h"
#include "mms/mms_object_name.h"
#include "mms/mms_pdu.h"
#include "mms/mms_services.h"
#include "model/mms_mapping.h"

#include <vector>

namespace iec61850::mms {

struct AccessTarget {
    VariableRef ref;        // empty when the name names nothing
    bool alternate = false; // alternate access asked for: not supported
};

struct VariableAccess {
    std::vector<AccessTarget> targets;
};

// Parses and resolves the variable access; resolving needs the model lock
// held. A response outcome when out holds the targets, else the reject (a
// malformed access list) or error (a list name that names no list) that
// answers the request.
// The names of a listOfVariable (SEQUENCE OF {name, alternate access}),
// as Read, Write and DefineNamedVariableList carry it.
struct VariableName {
    ObjectName name;
    bool alternate = false; // alternate access asked for
};
bool parseVariableNames(const ber::Tlv& list, std::vector<VariableName>& out);

// peer: the asking association, for its own ("@") lists.
Outcome resolveVariableAccess(const ber::Tlv& spec, Device& device, const Peer* peer,
                              VariableAccess& out);

// Failure of one access: the DataAccessError of ISO 9506-2.
void writeAccessFailure(ber::Writer& w, DataAccessError e);

} // namespace iec61850::mms

#endif
