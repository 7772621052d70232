// Named variable lists defined by clients: define, read, attributes, name
// list, delete; the limits; association-specific lists; lists in use.
#include "report_test.h"

#include "iso/ber.h"
#include "mms/mms_data.h"

#include <gtest/gtest.h>

using namespace vektest;
using namespace iec61850::ber;

namespace {

// Picks the form of object name that writeName() encodes. The tags there are written out case by
// case, so the order of the enumerators doesn't matter to the encoding.
enum class Scope { Vmd, Domain, Association };

// Holds no domain: for a domain list, writeName() adds kDomain unless its caller passes another
// one.
struct Name {
    Scope scope;
    std::string item;
};

Name domainList(const std::string& item) { return {Scope::Domain, item}; }

// Encodes the name as one of three alternatives told apart by their tag. The domain form is the
// constructed one and holds two strings, domain first and item second; attributes() relies on the
// same order when it picks the item id out of an answer.
void writeName(Writer& w, const Name& n, const std::string& domain = kDomain)
{
    switch (n.scope) {
    case Scope::Vmd:
        w.text(context(0), n.item);
        break;
    case Scope::Association:
        w.text(context(2), n.item);
        break;
    case Scope::Domain: {
        Writer::Mark m = w.begin(contextC(1));
        w.text(kVisibleString, domain);
        w.text(kVisibleString, n.item);
        w.end(m);
        break;
    }
    }
}

// Builds the service with the list's name first and its members in a [0] element after it. Members
// are written as domain names whatever the list's own scope is, so a VMD or association list still
// points at variables of kDomain. An empty vector gives an empty [0] element, which the "no
// members" case needs.
std::vector<uint8_t> defineRequest(const Name& list, const std::vector<std::string>& members)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(11));
    writeName(w, list);
    Writer::Mark l = w.begin(contextC(0));
    for (const std::string& item : members) {
        // Each member is a sequence around a [0] element around the name. The marks are closed in
        // the reverse order of their opening, which is what nests them; attributes() unwraps the
        // same layers.
        Writer::Mark s = w.begin(kSequence);
        Writer::Mark byName = w.begin(contextC(0));
        writeName(w, domainList(item));
        w.end(byName);
        w.end(s);
    }
    w.end(l);
    w.end(m);
    return w.take();
}

// scopeOfDelete is left out (its default, specific) unless given.
std::vector<uint8_t> deleteRequest(const std::vector<Name>& lists, int scopeOfDelete = -1)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(13));
    // A negative value writes no scope element at all, so 0 (specific, written out) and -1 (left
    // to the default) give different bytes for the same meaning.
    if (scopeOfDelete >= 0)
        w.integer(context(0), scopeOfDelete);
    // Written even when there are no lists: a delete by domain sends this element empty and names
    // the domain after it.
    Writer::Mark l = w.begin(contextC(1));
    for (const Name& n : lists)
        writeName(w, n);
    w.end(l);
    if (scopeOfDelete == 2) // domain
        w.text(context(2), kDomain);
    w.end(m);
    return w.take();
}

std::vector<uint8_t> attributesRequest(const Name& list)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(12));
    writeName(w, list);
    w.end(m);
    return w.take();
}

// The outer [1] is the access specification and the inner [1] chooses a variable list within it.
// The flag that asks for the specification to be returned is left out, so the answer is expected
// to hold the results alone.
std::vector<uint8_t> readListRequest(const Name& list)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(4));
    Writer::Mark spec = w.begin(contextC(1));
    Writer::Mark name = w.begin(contextC(1));
    writeName(w, list);
    w.end(name);
    w.end(spec);
    w.end(m);
    return w.take();
}

// Asks by object class and scope, with no name to continue after, so it starts from the first
// name.
std::vector<uint8_t> nameListRequest(Scope scope)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(1));
    Writer::Mark cls = w.begin(contextC(0));
    w.integer(context(0), 2); // named variable list
    w.end(cls);
    Writer::Mark s = w.begin(contextC(1));
    // Just the domain scope carries a value, the domain's name. The other two are nulls whose tag
    // alone, 0 for VMD or 2 for association, says which is meant.
    if (scope == Scope::Domain)
        w.text(context(1), kDomain);
    else
        w.null(context(scope == Scope::Vmd ? 0 : 2));
    w.end(s);
    w.end(m);
    return w.take();
}

// The order counts: attributes() results are compared with it in order, and the read test takes
// the first result to be EnvTmp.
const std::vector<std::string> kTwoMembers = {"SENV_1_1$MX$EnvTmp", "lightGGIO_1_1$ST$Ind"};

// The error of an answer as class * 100 + code; -1 for a response, -2 otherwise.
int answerCode(const MmsReply& r)
{
    // Both special values are negative, so they can't be mistaken for an error: class 2 with code
    // 5 gives 205. The -2 stands for an answer that is neither a response nor an error.
    if (r.kind == MmsReply::Kind::Response)
        return -1;
    return r.kind == MmsReply::Kind::Error ? int(r.errorClass * 100 + r.errorCode) : -2;
}

// Returns -1 when the list was created, which is why the tests compare success with -1 and not 0.
int define(ReportClient& c, const Name& list, const std::vector<std::string>& members = kTwoMembers)
{
    return answerCode(c.request(defineRequest(list, members)));
}

// {matched, deleted}
using Matched = std::pair<int64_t, int64_t>;

// Expects a response, so a deletion that should be refused with an error has to go through
// answerCode() instead.
Matched remove(ReportClient& c, const std::vector<Name>& lists, int scopeOfDelete = -1)
{
    const MmsReply r = c.request(deleteRequest(lists, scopeOfDelete));
    EXPECT_EQ(r.kind, MmsReply::Kind::Response) << "error " << r.errorClass << "/" << r.errorCode;
    Reader rr(r.service);
    Tlv t;
    // Counts that are missing from the answer stay -1, which no expected pair contains, so a
    // failed request can't pass for "nothing matched".
    int64_t matched = -1, deleted = -1;
    if (rr.next(t))
        toInt64(t, matched);
    if (rr.next(t))
        toInt64(t, deleted);
    return {matched, deleted};
}

// Reads a single answer and asks for no continuation, so it suits lists of names that fit one
// response. The order is the server's; nothing is sorted here.
std::vector<std::string> names(ReportClient& c, Scope scope)
{
    const MmsReply r = c.request(nameListRequest(scope));
    std::vector<std::string> out;
    Reader rr(r.service);
    Tlv list, t;
    if (rr.nextIf(contextC(0), list)) {
        Reader lr(list);
        while (lr.next(t))
            out.emplace_back(toText(t));
    }
    return out;
}

// The members' item ids and whether the list is deletable; empty on error.
std::vector<std::string> attributes(ReportClient& c, const Name& list, bool* deletable = nullptr)
{
    const MmsReply r = c.request(attributesRequest(list));
    std::vector<std::string> out;
    // Leaves *deletable as it was, so on an error the caller still sees its old value.
    if (r.kind != MmsReply::Kind::Response)
        return out;
    Reader rr(r.service);
    Tlv t, items, item, spec, name, part;
    // Stays false when the answer doesn't start with the flag.
    bool del = false;
    if (rr.nextIf(context(0), t))
        toBool(t, del);
    if (deletable)
        *deletable = del;
    if (!rr.nextIf(contextC(1), items))
        return out;
    Reader ir(items);
    while (ir.next(item)) {
        // Goes down one layer at a time: the member's sequence, its [0] choice, then the name
        // itself. A member that lacks a layer is skipped rather than ending the walk.
        Reader sr(item);
        if (!sr.next(spec))
            continue;
        Reader nr(spec);
        if (!nr.next(name))
            continue;
        // Takes the name to be domain-specific: the first string is passed over and the second,
        // the item id, is kept.
        Reader pr(name);
        pr.next(part); // domain
        if (pr.next(part))
            out.emplace_back(toText(part));
    }
    return out;
}

// Error codes as answerCode() gives them: class * 100 + code.
constexpr int kObjectUndefined = 201;
constexpr int kObjectExists = 205;
constexpr int kObjectAttributeInconsistent = 206;
// Class 3, code 4: the answer to both limits, the 101st member and the eleventh list of a scope.
constexpr int kCapabilityUnavailable = 304;
constexpr int kObjectConstraintConflict = 405;

} // namespace

// Follows one list through its life and sets it beside the model's own lists, which can be read
// and listed in the same way but not deleted.
TEST(DataSets, ADefinedListReadsListsAndDeletes)
{
    RunningServer srv;
    // Set before the read so that the result can be traced to this update.
    IedServer_updateFloatAttributeValue(srv.server(), srv.attribute("SENV_1_1", "EnvTmp.mag.f"),
                                        12.5f);
    auto c = reportClient(srv);
    ASSERT_EQ(define(*c, domainList("LLN0$mine")), -1);

    bool deletable = false;
    EXPECT_EQ(attributes(*c, domainList("LLN0$mine"), &deletable), kTwoMembers);
    EXPECT_TRUE(deletable);
    // The flag is still true from the call before, so the check below holds only if this answer
    // really says false.
    attributes(*c, domainList("LLN0$dsMeasure"), &deletable);
    EXPECT_FALSE(deletable);
    const auto listed = names(*c, Scope::Domain);
    // The comparison is exact, order included: the client's list appears among the model's, in
    // alphabetical order.
    EXPECT_EQ(listed, (std::vector<std::string>{"LLN0$dsMeasure", "LLN0$dsState", "LLN0$mine"}));

    const MmsReply read = c->request(readListRequest(domainList("LLN0$mine")));
    ASSERT_EQ(read.kind, MmsReply::Kind::Response);
    Reader rr(read.service);
    Tlv results, first;
    ASSERT_TRUE(rr.nextIf(contextC(1), results));
    Reader res(results);
    ASSERT_TRUE(res.next(first));
    auto envTmp = iec61850::mms::readData(first);
    ASSERT_TRUE(envTmp);
    // EnvTmp is a structure whose first element is mag, and the first element of mag is the float
    // f.
    EXPECT_FLOAT_EQ(envTmp->element(0)->element(0)->getFloat(), 12.5f);

    EXPECT_EQ(remove(*c, {domainList("LLN0$mine")}), Matched(1, 1));
    EXPECT_TRUE(attributes(*c, domainList("LLN0$mine")).empty());
    // The model's own lists stay.
    EXPECT_EQ(remove(*c, {domainList("LLN0$dsMeasure")}), Matched(1, 0));
    // Deleting an unknown list is answered with a response and zero matches, not with an error.
    EXPECT_EQ(remove(*c, {domainList("LLN0$none")}), Matched(0, 0));
}

TEST(DataSets, DefinitionsThatBreakARuleFail)
{
    RunningServer srv;
    auto c = reportClient(srv);
    std::vector<std::string> tooMany(101, "SENV_1_1$MX$EnvTmp");
    // One variable repeated: the case with 100 members shows that duplicates are accepted, so the
    // 101 members fail on their number.
    std::vector<std::string> hundred(100, "SENV_1_1$MX$EnvTmp");
    struct Case {
        const char* what;
        Name list;
        std::vector<std::string> members;
        int expected;
    };
    // The order matters: "the same name again" needs the LLN0$c that the case with 100 members has
    // created. The refused names are each used once.
    const Case cases[] = {
        {"member that does not exist", domainList("LLN0$a"), {"SENV_1_1$MX$Nothing"}, kObjectUndefined},
        {"101 members", domainList("LLN0$b"), tooMany, kCapabilityUnavailable},
        {"100 members", domainList("LLN0$c"), hundred, -1},
        {"the name of a model list", domainList("LLN0$dsMeasure"), kTwoMembers, kObjectExists},
        {"the same name again", domainList("LLN0$c"), kTwoMembers, kObjectExists},
        {"no members", domainList("LLN0$d"), {}, kObjectAttributeInconsistent},
    };
    for (const Case& k : cases)
        EXPECT_EQ(define(*c, k.list, k.members), k.expected) << k.what;
}

// The limit is counted for each scope by itself: the same ten names are defined in all three, and
// a full scope leaves the next one its ten. The two lists of the model don't use up places in the
// domain.
TEST(DataSets, EachScopeHoldsTenLists)
{
    RunningServer srv;
    auto c = reportClient(srv);
    auto other = reportClient(srv);
    for (Scope scope : {Scope::Domain, Scope::Vmd, Scope::Association}) {
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(define(*c, {scope, "LLN0$l" + std::to_string(i)}), -1) << i;
        EXPECT_EQ(define(*c, {scope, "LLN0$l10"}), kCapabilityUnavailable) << int(scope);
    }
    // Association lists count per association.
    EXPECT_EQ(define(*other, {Scope::Association, "LLN0$l0"}), -1);
}

TEST(DataSets, AssociationListsAreTheirOwnersAndVanishWithTheAssociation)
{
    RunningServer srv;
    auto owner = reportClient(srv);
    auto other = reportClient(srv);
    ASSERT_EQ(define(*owner, {Scope::Association, "mine"}), -1);
    EXPECT_EQ(names(*owner, Scope::Association), std::vector<std::string>{"mine"});
    EXPECT_TRUE(names(*other, Scope::Association).empty());
    // Empty here means that the request failed, as attributes() gives nothing on an error.
    EXPECT_TRUE(attributes(*other, {Scope::Association, "mine"}).empty());

    // A report on it, by "@" reference.
    ASSERT_EQ(owner->write(rcbItem("urcbMeasure01", "DatSet"), *MmsValue::newVisibleString("@mine")),
              kOk);
    // "@mine" is looked up among the lists of the association that writes it. A second block is
    // used so that the first one's reservation can't be the reason for the refusal.
    EXPECT_EQ(other->write(rcbItem("urcbMeasure02", "DatSet"), *MmsValue::newVisibleString("@mine")),
              kValueInvalid);
    ASSERT_EQ(owner->write(rcbItem("urcbMeasure01", "RptEna"), *MmsValue::newBoolean(true)), kOk);
    ASSERT_EQ(owner->write(rcbItem("urcbMeasure01", "GI"), *MmsValue::newBoolean(true)), kOk);
    ReceivedReport r;
    ASSERT_TRUE(owner->nextReport(r));
    EXPECT_EQ(r.datSet, "@mine");
    EXPECT_EQ(r.references, (std::vector<std::string>{"ANIEDMONT/SENV_1_1$MX$EnvTmp",
                                                      "ANIEDMONT/lightGGIO_1_1$ST$Ind"}));

    owner->mms().close();
    auto again = reportClient(srv);
    // Polled, because the server handles the closed connection in its own time.
    EXPECT_TRUE(eventually([&] { return names(*again, Scope::Association).empty(); }));
    // The block it fed is free and disabled.
    EXPECT_TRUE(eventually([&] {
        // The write is itself the probe: it is refused while the old client holds the block, and
        // once it succeeds the new client has the reservation.
        return again->write(rcbItem("urcbMeasure01", "Resv"), *MmsValue::newBoolean(true)) == kOk;
    }));
}

TEST(DataSets, AListThatABlockNamesIsNotDeleted)
{
    RunningServer srv;
    auto c = reportClient(srv);
    const std::string datSet = rcbItem("urcbMeasure03", "DatSet");
    const std::string rptEna = rcbItem("urcbMeasure03", "RptEna");
    ASSERT_EQ(define(*c, domainList("LLN0$used")), -1);
    ASSERT_EQ(c->write(datSet, *MmsValue::newVisibleString("ANIEDMONT/LLN0$used")), kOk);
    // Yields the error code, which remove() can't do as it expects a response.
    const auto deleteUsed = [&] { return answerCode(c->request(deleteRequest({domainList("LLN0$used")}))); };

    EXPECT_EQ(deleteUsed(), kObjectConstraintConflict) << "named by a disabled block";
    ASSERT_EQ(c->write(rptEna, *MmsValue::newBoolean(true)), kOk);
    EXPECT_EQ(deleteUsed(), kObjectConstraintConflict) << "named by an enabled block";
    // The three matches are dsMeasure, dsState and LLN0$used. Unlike the deletion by name, which
    // fails with a conflict, this one succeeds and reports that nothing was deleted.
    EXPECT_EQ(remove(*c, {}, 2 /* domain */), Matched(3, 0)) << "a whole domain keeps it too";
    // Also needed further down: DatSet can't be written while the block is enabled.
    ASSERT_EQ(c->write(rptEna, *MmsValue::newBoolean(false)), kOk);
    EXPECT_EQ(deleteUsed(), kObjectConstraintConflict) << "still named once disabled";
    EXPECT_EQ(attributes(*c, domainList("LLN0$used")), kTwoMembers);

    // Another block's association list is its owner's own.
    auto other = reportClient(srv);
    ASSERT_EQ(define(*other, {Scope::Association, "mine"}), -1);
    ASSERT_EQ(other->write(rcbItem("urcbMeasure04", "DatSet"), *MmsValue::newVisibleString("@mine")), kOk);
    EXPECT_EQ(answerCode(other->request(deleteRequest({{Scope::Association, "mine"}}))),
              kObjectConstraintConflict);
    ASSERT_EQ(define(*c, {Scope::Association, "mine"}), -1);
    // The text "@mine" in the other client's block means the other client's list, so it doesn't
    // hold this one of the same name.
    EXPECT_EQ(remove(*c, {{Scope::Association, "mine"}}), Matched(1, 1));

    // Once no block names it, it goes.
    ASSERT_EQ(c->write(datSet, *MmsValue::newVisibleString("ANIEDMONT/LLN0$dsMeasure")), kOk);
    EXPECT_EQ(remove(*c, {domainList("LLN0$used")}), Matched(1, 1));
    // Shows that the list is really gone: the same write succeeded at the start of the test.
    EXPECT_EQ(c->write(datSet, *MmsValue::newVisibleString("ANIEDMONT/LLN0$used")), kValueInvalid);
}

TEST(DataSets, AnExplicitSpecificScopeOfDeleteIsTheDefault)
{
    RunningServer srv;
    auto c = reportClient(srv);
    ASSERT_EQ(define(*c, domainList("LLN0$a")), -1);
    ASSERT_EQ(define(*c, domainList("LLN0$b")), -1);
    // With the scope written out, the named list goes and its neighbour LLN0$b stays, just as when
    // the scope is left out.
    EXPECT_EQ(remove(*c, {domainList("LLN0$a")}, 0 /* specific */), Matched(1, 1));
    EXPECT_EQ(names(*c, Scope::Domain),
              (std::vector<std::string>{"LLN0$b", "LLN0$dsMeasure", "LLN0$dsState"}));
}
