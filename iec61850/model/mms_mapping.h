// The data model as MMS sees it: domains, flattened variable names, type
// descriptions, read and write of variables, named variable lists.
//
// Naming: a logical device is the domain "IED name + LD name"
// ("ANIEDMONT"); inside it every logical node is a named variable whose
// components are its functional constraints, in the order of kFcOrder, each
// a structure of the data objects (and control blocks) that have
// attributes of that constraint. Item ids join the levels with '$':
// "LLN0", "LLN0$ST", "LLN0$ST$Mod", "LLN0$ST$Mod$stVal",
// "SENV_1_1$MX$EnvTmp$mag$f", "LLN0$RP$urcbMeasure01$RptID".
//
// Nothing here locks: the server holds its data-model lock around calls.
// The structure of a model never changes once its server exists, so names
// and type descriptions may be computed once and kept.
#ifndef IEC61850_MODEL_MMS_MAPPING_H
#define IEC61850_MODEL_MMS_MAPPING_H

#include "iec61850_model.h"
#include "model/mms_value_type.h"

#include <string>
#include <string_view>
#include <vector>

namespace iec61850 {

// Functional constraints in the order of a logical node's components.
// Report and GOOSE control blocks sit under RP, BR and GO, the setting-group
// control block "SGCB" under SP.
extern const FunctionalConstraint kFcOrder[];
extern const size_t kFcOrderCount;

// "ST", "MX", ...; nullptr for a constraint without a name.
const char* fcName(FunctionalConstraint fc);
// IEC61850_FC_NONE for a text that names none.
FunctionalConstraint fcFromName(std::string_view name);

// ---- Domains ---------------------------------------------------------

std::string domainName(const LogicalDevice* device);
// Every domain of the model, sorted.
std::vector<std::string> domainNames(const IedModel* model);
LogicalDevice* findDomain(const IedModel* model, std::string_view domainId);
// The logical device a logical node belongs to.
LogicalDevice* deviceOf(const LogicalNode* node);

// Every named variable of the domain at every level, sorted by byte value:
// the order of GetNameList and of its continueAfter.
std::vector<std::string> variableNames(const LogicalDevice* device);

// ---- References ------------------------------------------------------

// A named variable: a whole logical node (fc NONE, node null), one
// functional constraint of it (node null), or a data object, sub data
// object, data attribute or control-block attribute under fc.
struct VariableRef {
    LogicalNode* ln = nullptr;
    FunctionalConstraint fc = IEC61850_FC_NONE;
    ModelNode* node = nullptr;

    explicit operator bool() const { return ln != nullptr; }
};

// Resolves an item id within the domain; an empty ref when nothing of that
// name exists (also when a data object has no attribute of the named FC).
VariableRef findVariable(const LogicalDevice* device, std::string_view itemId);
// The item id of a reference (the inverse of findVariable).
std::string itemIdOf(const VariableRef& ref);

// ---- Types -----------------------------------------------------------

// The MMS type of a named variable (ISO 9506-2 TypeSpecification).
struct TypeSpec {
    std::string name; // component name; empty at the top
    MmsType type = MMS_STRUCTURE;
    // Integer, Unsigned: bits. Float: format width 32 or 64 (exponent width
    // 8 or 11). BitString: bits. OctetString: octets. VisibleString,
    // MmsString: characters. BinaryTime: 4 or 6 octets. Otherwise 0.
    int size = 0;
    // BitString, OctetString and strings: size is a maximum. ISO 9506-2
    // carries such a size as its negative.
    bool variableLength = false;
    std::vector<TypeSpec> components; // structure components, in order
};

// An empty structure for an empty ref.
TypeSpec typeOf(const VariableRef& ref);
// The MMS type of one basic attribute type (CONSTRUCTED gives a structure
// without components).
TypeSpec typeOfAttribute(DataAttributeType type);

// ---- Values ----------------------------------------------------------

// A new value holding the variable: a structure for a logical node, an FC
// or a constructed node (only the components with the ref's FC), the leaf
// value itself for a basic attribute. A leaf without a value yet (a "dU"
// not given) reads as the default of its type. nullptr for an empty ref.
MmsValuePtr readVariable(const VariableRef& ref);

// The default value of a basic attribute type: false, 0, empty, all bits
// cleared, time 0.
MmsValuePtr defaultValue(DataAttributeType type);

// The stored value of a basic attribute, created with its type's default
// when it has none; nullptr for a constructed attribute.
MmsValue* leafValue(DataAttribute* attribute);

// The time quality of every time stamp the server writes, as its clock
// warrants: leap seconds known, 10 bits of accuracy (about 1 ms).
constexpr uint8_t kServerTimeQuality = 0x8A;
// Sets a UtcTime value to ms since 1970 with that time quality.
void setServerTime(MmsValue& utcTime, uint64_t ms);

// ISO 9506-2 DataAccessError codes; Success is ours.
enum class DataAccessError : int {
    Success = -1,
    ObjectInvalidated = 0,
    HardwareFault = 1,
    TemporarilyUnavailable = 2,
    ObjectAccessDenied = 3,
    ObjectUndefined = 4,
    InvalidAddress = 5,
    TypeUnsupported = 6,
    TypeInconsistent = 7,
    ObjectAttributeInconsistent = 8,
    ObjectAccessUnsupported = 9,
    ObjectNonExistent = 10,
    ObjectValueInvalid = 11
};

// Who may write a variable.
enum class WriteAccess {
    Settings,     // SP, SV, SE: writeVariable stores it
    Denied,       // ST, MX, CF, DC and the rest; a whole logical node
    Control,      // CO: the control service decides
    ControlBlock, // RP, BR, GO and the setting-group control block
};

WriteAccess writeAccess(const VariableRef& ref);

// How a value fits a variable's declared type (a structure: all its
// components, in order). WrongType: another MMS type, float width, bit
// count, fixed size or number of components. OutOfRange: the type's kind
// but beyond its range: integer bits, the maximum size of a string or
// octet string, characters a VisibleString does not hold, malformed UTF-8.
enum class ValueFit { Fits, WrongType, OutOfRange };
ValueFit fitOf(const VariableRef& ref, const MmsValue& value);

// The check of a value written to a control block or control: Success
// when it fits, TypeInconsistent for the wrong type, ObjectValueInvalid
// when out of range.
DataAccessError checkWrittenValue(const VariableRef& ref, const MmsValue& value);

// Writes value into the model when the access is Settings and the value
// fits the variable's type. Denied, Control and ControlBlock give
// ObjectAccessDenied here (the control and control-block services handle
// theirs before writing); a value that does not fit gives
// TypeInconsistent and changes nothing; an empty ref gives
// ObjectNonExistent.
DataAccessError writeVariable(const VariableRef& ref, const MmsValue& value);

// ---- Named variable lists (data sets) --------------------------------

// The data sets of the domain by item id ("LLN0$dsMeasure"), sorted.
std::vector<std::string> dataSetNames(const LogicalDevice* device);
DataSet* findDataSet(const LogicalDevice* device, std::string_view itemId);
// "ANIEDMONT/LLN0$dsMeasure"
std::string dataSetReference(const DataSet* dataSet);

struct DataSetMember {
    std::string domainId; // the data set's domain
    std::string itemId;   // "SENV_1_1$MX$EnvTmp" (+ "$component")
    VariableRef ref;      // empty when the member names nothing
};

// The members in order.
std::vector<DataSetMember> dataSetMembers(const DataSet* dataSet);

} // namespace iec61850

#endif
