// GetNameList: domains of the VMD, and the variables, named variable lists
// and journals of a domain, paged with continueAfter.
#include "mms/mms_services.h"

#include "model/mms_mapping.h"

#include <algorithm>
#include <mutex>

namespace iec61850::mms {

using namespace ber;

namespace {

enum ObjectClass : int64_t {
    kNamedVariable = 0,
    kNamedVariableList = 2,
    kDomain = 9,
    kLastObjectClass = 13,
};

enum class Scope { Vmd, Domain, Association };

// The parsed request. The text fields are views that own nothing, so the request's bytes must
// outlive it.
struct NameListRequest {
    int64_t objectClass = -1;
    Scope scope = Scope::Vmd;
    std::string_view domainId;
    bool hasContinueAfter = false;
    std::string_view continueAfter;
};

// Reads class, scope and the optional continueAfter in that order; both wrappers must hold exactly
// one element. Whether the class number is in range is left to the caller.
bool parseRequest(const Tlv& request, NameListRequest& out)
{
    Reader r(request);
    Tlv objectClass, scope, t;
    if (!r.nextIf(contextC(0), objectClass) || !r.nextIf(contextC(1), scope))
        return false;
    Reader cr(objectClass);
    if (!cr.nextIf(context(0), t) || !toInt64(t, out.objectClass) || !cr.atEnd())
        return false;
    Reader sr(scope);
    if (!sr.next(t) || !sr.atEnd())
        return false;
    // The VMD and association alternatives carry no value, so any content makes the request
    // malformed.
    if (t.tag == context(0) && t.length == 0)
        out.scope = Scope::Vmd;
    else if (t.tag == context(1))
        out.scope = Scope::Domain, out.domainId = toText(t);
    else if (t.tag == context(2) && t.length == 0)
        out.scope = Scope::Association;
    else
        return false;
    if (r.nextIf(context(2), t)) {
        out.hasContinueAfter = true;
        out.continueAfter = toText(t);
    }
    return r.atEnd() && !r.failed();
}

// Writes the names after continueAfter that fit the budget.
Outcome writePage(const std::vector<std::string>& names, const NameListRequest& req,
                  size_t budget, Writer& w)
{
    // Expects sorted names. The search finds the first name greater than continueAfter, which need
    // not exist any more: after "C" in A, B, D the page starts at D.
    auto first = names.begin();
    if (req.hasContinueAfter)
        first = std::upper_bound(names.begin(), names.end(), req.continueAfter,
                                 [](std::string_view key, const std::string& name) {
                                     return key < std::string_view(name);
                                 });
    // Service tag, list tag and moreFollows, with lengths of up to three
    // octets each.
    constexpr size_t kFrame = 4 + 4 + 3;
    // Counts the frame first, then each name with its tag and length. With a budget of 40 and
    // names of 10 characters, 11 + 12 + 12 = 35 fits and a third name would make 47, so two go out
    // with moreFollows true.
    size_t used = kFrame;
    auto last = first;
    while (last != names.end()) {
        const size_t size = encodedSize(kVisibleString, last->size());
        if (used + size > budget)
            break;
        used += size;
        ++last;
    }
    // Without this, a name too long for the budget would give an empty page with moreFollows true,
    // and the client would ask for the same page again.
    if (last == first && first != names.end())
        return Outcome::failed(error::kPduSize);
    Writer::Mark m = w.begin(contextC(static_cast<uint32_t>(Service::GetNameList)));
    Writer::Mark list = w.begin(contextC(0));
    for (auto it = first; it != last; ++it)
        w.text(kVisibleString, *it);
    w.end(list);
    w.boolean(context(1), last != names.end());
    w.end(m);
    return Outcome::response();
}

} // namespace

// Picks the list of names for the scope and class, then lets writePage cut out the page. Nothing
// is kept between requests; a client's position is only the name it sends back.
Outcome serveGetNameList(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    NameListRequest req;
    if (request.tag != contextC(static_cast<uint32_t>(Service::GetNameList)) ||
        !parseRequest(request, req) || req.objectClass < 0 || req.objectClass > kLastObjectClass)
        return Outcome::rejected(reject::kInvalidArgument);

    // Stands for classes without objects: writePage turns it into a successful empty page with
    // moreFollows false.
    static const std::vector<std::string> kNone;
    // Comes before the general VMD and association branches, which would answer this class with an
    // empty page. The lock is held while the page is written.
    if (req.scope != Scope::Domain && req.objectClass == kNamedVariableList) {
        std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
        const ListScope scope = req.scope == Scope::Vmd ? ListScope::Vmd : ListScope::Association;
        return writePage(ctx.device.namedLists().names(scope, {}, &ctx.peer), req,
                         ctx.responseBudget, w);
    }
    if (req.scope == Scope::Vmd)
        return writePage(req.objectClass == kDomain ? ctx.device.domainNames() : kNone, req,
                         ctx.responseBudget, w);
    if (req.scope == Scope::Association)
        return writePage(kNone, req, ctx.responseBudget, w);

    // Looked up for each class, so an unknown domain is an error even where a known one would give
    // an empty list.
    const std::vector<std::string>* variables = ctx.device.variableNames(req.domainId);
    if (!variables)
        return Outcome::failed(error::kObjectUndefined);
    if (req.objectClass == kNamedVariable)
        return writePage(*variables, req, ctx.responseBudget, w);
    if (req.objectClass == kNamedVariableList) {
        std::vector<std::string> lists;
        {
            std::lock_guard<std::recursive_mutex> hold(ctx.device.modelLock());
            // The domain's data sets and the lists clients defined in it are merged into one set
            // of names under a single lock.
            lists = dataSetNames(findDomain(ctx.device.model(), req.domainId));
            for (std::string& name :
                 ctx.device.namedLists().names(ListScope::Domain, req.domainId, &ctx.peer))
                lists.push_back(std::move(name));
        }
        // Two sorted runs placed end to end are not sorted as a whole, and the search in writePage
        // needs them to be.
        std::sort(lists.begin(), lists.end());
        return writePage(lists, req, ctx.responseBudget, w);
    }
    // Journals and the other classes: the model has none.
    return writePage(kNone, req, ctx.responseBudget, w);
}

} // namespace iec61850::mms
