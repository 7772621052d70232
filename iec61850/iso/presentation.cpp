/*
 * Encodes and decodes the presentation layer's connection PPDUs and the user data they and later
 * transfers carry. A responder runs parseConnect, then selectContexts, and passes both results to
 * connectAccept or connectReject; a client sends connectRequest and reads the answer with
 * parseAccept or parseReject. These paths meet in writeUserData and the parseUserData overload for
 * a decoded element, which define the one PDV layout in use. Parsed user data is a pointer and a
 * length, not a copy, so the input buffer must outlive it.
 */
#include "iso/presentation.h"

namespace iec61850::presentation {

using namespace ber;

// The extern declarations in the header give these constants external linkage; without that
// include, const would keep them local to this unit.
const Oid kAcseAbstractSyntax{2, 2, 1, 0, 1};
const Oid kMmsAbstractSyntax{1, 0, 9506, 2, 1};
const Oid kBerTransferSyntax{2, 1, 1};

namespace {

// Tag values repeat because numbering restarts inside each enclosing element: kModeSelector equals
// kSingleAsn1Type, and kModeValue, kProtocolVersion and kResult are equal too. Compare a tag only
// at the nesting level it belongs to.
constexpr uint32_t kModeSelector = contextC(0);
constexpr uint32_t kModeValue = context(0);
constexpr uint32_t kNormalModeParameters = contextC(2);
constexpr uint32_t kProtocolVersion = context(0);
constexpr uint32_t kCallingSelector = context(1);
constexpr uint32_t kCalledSelector = context(2);
constexpr uint32_t kRespondingSelector = context(3);
constexpr uint32_t kContextDefinitionList = contextC(4);
constexpr uint32_t kContextResultList = contextC(5);
constexpr uint32_t kFullyEncodedData = applicationC(1);
constexpr uint32_t kSingleAsn1Type = contextC(0);
constexpr uint32_t kResult = context(0);
constexpr uint32_t kTransferSyntaxName = context(1);
constexpr uint32_t kProviderReason = context(2);
constexpr int64_t kNormalMode = 1;
constexpr int64_t kAcceptance = 0;
constexpr int64_t kProviderRejection = 2;
constexpr int64_t kAbstractSyntaxNotSupported = 1;
constexpr int64_t kTransferSyntaxesNotSupported = 2;
constexpr uint8_t kVersion1Bits[] = {0x80};

// The members must come in the order id, abstract syntax, transfer syntaxes. out is expected to be
// fresh, because the transfer syntaxes are appended.
bool parseContextDefinition(const Tlv& item, ContextDefinition& out)
{
    Reader r(item);
    Tlv id, abstract, transfers;
    if (!r.nextIf(kInteger, id) || !toInt64(id, out.id) || !r.nextIf(kObjectId, abstract) ||
        !toOid(abstract, out.abstractSyntax) || !r.nextIf(kSequence, transfers))
        return false;
    Reader t(transfers);
    Tlv name;
    while (t.nextIf(kObjectId, name)) {
        Oid oid;
        if (!toOid(name, oid))
            return false;
        out.transferSyntaxes.push_back(std::move(oid));
    }
    // The loop also stops at an element that is not an object identifier, so reaching the end is
    // what proves the list was clean. An empty list passes here, and offersBer then turns the
    // context down.
    return t.atEnd() && !t.failed();
}

bool parseModeSelector(const Tlv& selector)
{
    Reader r(selector);
    Tlv mode;
    int64_t value = 0;
    return r.nextIf(kModeValue, mode) && toInt64(mode, value) && value == kNormalMode;
}

bool offersBer(const ContextDefinition& c)
{
    for (const Oid& t : c.transferSyntaxes)
        if (t == kBerTransferSyntax)
            return true;
    return false;
}

// Each mark from begin() is handed back to end() once the contents are written, innermost first.
// The same nesting rule holds for the other writers below.
void writeModeSelector(Writer& w)
{
    Writer::Mark m = w.begin(kModeSelector);
    w.integer(kModeValue, kNormalMode);
    w.end(m);
}

} // namespace

bool parseConnect(const uint8_t* data, size_t size, ConnectRequest& out)
{
    out = ConnectRequest{};
    Reader top(data, size);
    Tlv cp;
    // One SET must fill the whole input; trailing octets make it malformed.
    if (!top.nextIf(kSet, cp) || !top.atEnd())
        return false;
    Reader r(cp);
    Tlv t;
    bool normalMode = false, haveParameters = false;
    // The members are accepted in whatever order they arrive and unknown ones are skipped, so
    // their presence is recorded in flags and judged after the loop.
    while (r.next(t)) {
        if (t.tag == kModeSelector) {
            normalMode = parseModeSelector(t);
        } else if (t.tag == kNormalModeParameters) {
            haveParameters = true;
            Reader p(t);
            Tlv e;
            while (p.next(e)) {
                if (e.tag == kCallingSelector) {
                    // Selectors are copied, unlike the user data, so they stay valid after the
                    // input buffer is gone.
                    out.callingSelector.assign(e.value, e.value + e.length);
                } else if (e.tag == kCalledSelector) {
                    out.calledSelector.assign(e.value, e.value + e.length);
                } else if (e.tag == kContextDefinitionList) {
                    Reader list(e);
                    Tlv item;
                    while (list.nextIf(kSequence, item)) {
                        ContextDefinition c;
                        if (!parseContextDefinition(item, c))
                            return false;
                        out.contexts.push_back(std::move(c));
                    }
                    // nextIf also ends the loop on a foreign element or a decoding error, and
                    // either must fail the parse instead of silently shortening the list.
                    if (!list.atEnd() || list.failed())
                        return false;
                } else if (e.tag == kFullyEncodedData) {
                    if (!parseUserData(e, out.userData))
                        return false;
                }
            }
            if (p.failed())
                return false;
        }
    }
    // A non-null pointer serves as the sign that user data was found, since parseUserData refuses
    // an empty value. An absent context list is not an error here; selectContexts then finds
    // nothing and ok() is false.
    return !r.failed() && normalMode && haveParameters && out.userData.data != nullptr;
}

ContextResult selectContexts(const ConnectRequest& request)
{
    ContextResult result;
    for (const ContextDefinition& c : request.contexts) {
        if (!offersBer(c))
            continue;
        // The test for a negative id makes the first usable proposal win. With ACSE as 1 and MMS
        // as 3 and again as 5, all offering BER, the result is 1 and 3, and context 5 goes
        // unselected.
        if (c.abstractSyntax == kAcseAbstractSyntax && result.acseContext < 0)
            result.acseContext = c.id;
        else if (c.abstractSyntax == kMmsAbstractSyntax && result.mmsContext < 0)
            result.mmsContext = c.id;
    }
    return result;
}

namespace {

// The parameters CPA and CPR share: version, selector, context results,
// user data.
void writeResponseParameters(Writer& w, const ConnectRequest& request,
                             const ContextResult& selected, const std::vector<uint8_t>& userData)
{
    w.bitString(kProtocolVersion, kVersion1Bits, 1);
    // The responder answers under the selector it was called by, and leaves the parameter out when
    // the request had none.
    if (!request.calledSelector.empty())
        w.primitive(kRespondingSelector, request.calledSelector.data(),
                    request.calledSelector.size());
    Writer::Mark results = w.begin(kContextResultList);
    // Results carry no id and are matched to the proposals by position, so every proposed context
    // needs an entry in the original order, including the rejected ones.
    for (const ContextDefinition& c : request.contexts) {
        Writer::Mark item = w.begin(kSequence);
        const bool accepted = c.id == selected.acseContext || c.id == selected.mmsContext;
        if (accepted) {
            w.integer(kResult, kAcceptance);
            w.oid(kTransferSyntaxName, kBerTransferSyntax);
        } else {
            w.integer(kResult, kProviderRejection);
            // A context that offers BER but was not selected is blamed on its abstract syntax,
            // which includes a second proposal of ACSE or MMS. One without BER is blamed on its
            // transfer syntaxes.
            w.integer(kProviderReason, offersBer(c) ? kAbstractSyntaxNotSupported
                                                    : kTransferSyntaxesNotSupported);
        }
        w.end(item);
    }
    w.end(results);
    // The user data travels in the ACSE context, so selected.acseContext must be a real id; -1
    // would be written as it stands.
    writeUserData(w, selected.acseContext, userData.data(), userData.size());
}

} // namespace

// Does not test selected.ok(). Callers decide between this and connectReject beforehand, and a
// context missing from selected is simply reported as rejected.
std::vector<uint8_t> connectAccept(const ConnectRequest& request, const ContextResult& selected,
                                   const std::vector<uint8_t>& userData)
{
    Writer w;
    Writer::Mark cpa = w.begin(kSet);
    writeModeSelector(w);
    Writer::Mark params = w.begin(kNormalModeParameters);
    writeResponseParameters(w, request, selected, userData);
    w.end(params);
    w.end(cpa);
    return w.take();
}

std::vector<uint8_t> connectReject(const ConnectRequest& request, const ContextResult& selected,
                                   const std::vector<uint8_t>& userData)
{
    // Normal mode CPR: the parameters sequence itself.
    Writer w;
    // The outer tag separates the two answers: parseAccept wants a SET and parseReject a SEQUENCE,
    // so a client can try one after the other.
    Writer::Mark cpr = w.begin(kSequence);
    writeResponseParameters(w, request, selected, userData);
    w.end(cpr);
    return w.take();
}

bool parseUserData(const uint8_t* data, size_t size, Pdv& out)
{
    Reader top(data, size);
    Tlv fully;
    return top.nextIf(kFullyEncodedData, fully) && top.atEnd() && parseUserData(fully, out);
}

bool parseUserData(const Tlv& fully, Pdv& out)
{
    out = Pdv{};
    Tlv pdvList;
    Reader list(fully);
    if (!list.nextIf(kSequence, pdvList))
        return false;
    Reader r(pdvList);
    Tlv t;
    // The result is ignored on purpose: if the name is absent, the next call looks for the integer
    // at the same place.
    r.nextIf(kObjectId, t); // transfer syntax name, optional
    if (!r.nextIf(kInteger, t) || !toInt64(t, out.contextId))
        return false;
    Tlv value;
    // Only the single ASN.1 type form of a PDV is taken; the octet-aligned and arbitrary forms
    // fail here, as does anything after the value.
    if (!r.nextIf(kSingleAsn1Type, value) || !r.atEnd())
        return false;
    out.data = value.value;
    out.length = value.length;
    // Refusing an empty value guarantees that success comes with at least one octet, which
    // parseConnect relies on.
    return out.length > 0;
}

// data must already be a complete encoding, because it is inserted raw inside the innermost
// element. No transfer syntax name is written, which parseUserData allows for.
void writeUserData(Writer& w, int64_t contextId, const uint8_t* data, size_t size)
{
    Writer::Mark fully = w.begin(kFullyEncodedData);
    Writer::Mark pdv = w.begin(kSequence);
    w.integer(kInteger, contextId);
    Writer::Mark value = w.begin(kSingleAsn1Type);
    w.raw(data, size);
    w.end(value);
    w.end(pdv);
    w.end(fully);
}

std::vector<uint8_t> userData(int64_t contextId, const std::vector<uint8_t>& data)
{
    Writer w;
    writeUserData(w, contextId, data.data(), data.size());
    return w.take();
}

std::vector<uint8_t> connectRequest(const std::vector<uint8_t>& acseUserData)
{
    static const uint8_t kSelector[] = {0, 0, 0, 1};
    Writer w;
    Writer::Mark cp = w.begin(kSet);
    writeModeSelector(w);
    Writer::Mark params = w.begin(kNormalModeParameters);
    w.primitive(kCallingSelector, kSelector, sizeof kSelector);
    w.primitive(kCalledSelector, kSelector, sizeof kSelector);
    Writer::Mark list = w.begin(kContextDefinitionList);
    // Id 1 must stay in step with the context id passed to writeUserData below, which places the
    // ACSE data in that context. Pointers avoid copying the identifiers.
    const std::pair<int64_t, const Oid*> contexts[] = {{1, &kAcseAbstractSyntax},
                                                       {3, &kMmsAbstractSyntax}};
    for (const auto& [id, syntax] : contexts) {
        Writer::Mark item = w.begin(kSequence);
        w.integer(kInteger, id);
        w.oid(kObjectId, *syntax);
        Writer::Mark transfers = w.begin(kSequence);
        w.oid(kObjectId, kBerTransferSyntax);
        w.end(transfers);
        w.end(item);
    }
    w.end(list);
    writeUserData(w, 1, acseUserData.data(), acseUserData.size());
    w.end(params);
    w.end(cp);
    return w.take();
}

// Looks for the user data only; the mode selector and the context results are passed over. If no
// user data element turns up, userData is left as the caller had it, while a malformed one leaves
// it reset or partly filled.
bool parseAccept(const uint8_t* data, size_t size, Pdv& userData)
{
    Reader top(data, size);
    Tlv cpa;
    if (!top.nextIf(kSet, cpa))
        return false;
    Reader r(cpa);
    Tlv t;
    while (r.next(t)) {
        if (t.tag != kNormalModeParameters)
            continue;
        Reader p(t);
        Tlv e;
        while (p.next(e))
            if (e.tag == kFullyEncodedData)
                return parseUserData(e, userData);
    }
    return false;
}

bool parseReject(const uint8_t* data, size_t size, Pdv& userData)
{
    Reader top(data, size);
    Tlv cpr, e;
    if (!top.nextIf(kSequence, cpr))
        return false;
    Reader r(cpr);
    // The parameters sit directly in the outer sequence, so there is one level less to descend
    // than in parseAccept.
    while (r.next(e))
        if (e.tag == kFullyEncodedData)
            return parseUserData(e, userData);
    return false;
}

} // namespace iec61850::presentation
