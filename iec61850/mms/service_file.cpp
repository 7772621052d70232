// The file services of ISO 9506-2 on the file store: FileDirectory,
// FileOpen, FileRead, FileClose, FileDelete.
#include "filestore/file_store.h"
#include "mms/mms_services.h"

#include <ctime>

namespace iec61850::mms {

using namespace ber;

namespace {

constexpr uint32_t kGraphicString = universal(25);
constexpr uint32_t kGeneralizedTime = universal(24);

// Room for the tags and lengths around the data of a FileRead response,
// and around the entries of a FileDirectory response with moreFollows.
constexpr size_t kReadFrame = 16;
constexpr size_t kDirectoryFrame = 16;

struct ErrorMapping {
    filestore::FileError error;
    ServiceError service;
};

// ISO 9506-2 file, resource and definition error codes.
const ErrorMapping kErrors[] = {
    {filestore::FileError::Other, {ErrorClass::File, 0}},
    {filestore::FileError::NameSyntax, {ErrorClass::File, 3}},
    {filestore::FileError::PositionInvalid, {ErrorClass::File, 5}},
    {filestore::FileError::AccessDenied, {ErrorClass::File, 6}},
    {filestore::FileError::NonExistent, {ErrorClass::File, 7}},
    {filestore::FileError::TooManyOpen, {ErrorClass::Resource, 4}}, // capability-unavailable
    {filestore::FileError::UnknownFrsm, error::kObjectUndefined},
};

// Turns a file store error into a service error by the first matching row. An error without a row
// gets the same answer as Other: class File, code 0. Callers test for None first, since None would
// also come out as a failure here.
Outcome failed(filestore::FileError e)
{
    for (const ErrorMapping& m : kErrors)
        if (m.error == e)
            return Outcome::failed(m.service);
    return Outcome::failed({ErrorClass::File, 0});
}

uint32_t serviceTag(Service s) { return static_cast<uint32_t>(s); }

// FileName: a SEQUENCE OF GraphicString whose parts join into one name.
bool parseFileName(const Tlv& t, std::string& out)
{
    // Parts are joined with no separator added: "DIR/" and "a.cfg" give "DIR/a.cfg". An empty
    // sequence is accepted and gives an empty name.
    out.clear();
    Reader r(t);
    Tlv part;
    while (r.next(part)) {
        if (part.tag != kGraphicString)
            return false;
        out += toText(part);
    }
    // The loop also ends on a malformed element; only failed() tells that from a proper end.
    return !r.failed();
}

// Writes the whole name as one GraphicString, which parseFileName reads back as a single part.
void writeFileName(Writer& w, uint32_t tag, const std::string& name)
{
    Writer::Mark m = w.begin(tag);
    w.text(kGraphicString, name);
    w.end(m);
}

void writeAttributes(Writer& w, uint32_t tag, const filestore::FileAttributes& a)
{
    Writer::Mark m = w.begin(tag);
    w.unsignedInteger(context(0), a.size);
    struct tm utc;
    char text[32];
    // The time is left out when it can't be converted, and the size still goes out. Time 0 gives
    // "19700101000000Z", 15 characters, well within the buffer.
    if (gmtime_r(&a.modified, &utc) && strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc) > 0)
        w.text(context(1), text);
    w.end(m);
}

// FileRead and FileClose carry the ID as the content of the service element itself, hence the
// primitive tag. The range is checked before the cast, so 2147483648 is refused instead of turning
// into another ID.
bool frsmIdOf(const Tlv& request, Service s, int32_t& id)
{
    int64_t v = 0;
    if (request.tag != context(serviceTag(s)) || !toInt64(request, v) || v < INT32_MIN ||
        v > INT32_MAX)
        return false;
    id = static_cast<int32_t>(v);
    return true;
}

} // namespace

// Lists the directory, encodes entries one by one into a side buffer while they fit, and writes
// the response only once the page is known. That way w stays untouched on each error path.
Outcome serveFileDirectory(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = serviceTag(Service::FileDirectory);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv t;
    std::string spec, after;
    // Both names are optional and stay empty when absent. They are taken in tag order, so a
    // request with them swapped leaves an element over and is rejected by the end check.
    if (r.nextIf(contextC(0), t) && !parseFileName(t, spec))
        return Outcome::rejected(reject::kInvalidArgument);
    if (r.nextIf(contextC(1), t) && !parseFileName(t, after))
        return Outcome::rejected(reject::kInvalidArgument);
    if (!r.atEnd())
        return Outcome::rejected(reject::kInvalidArgument);

    std::vector<filestore::DirectoryEntry> entries;
    const filestore::FileError e = filestore::listDirectory(spec, after, entries);
    if (e != filestore::FileError::None)
        return failed(e);

    // Entries go in while the response still fits; the rest follow on a
    // request that continues after the last one sent.
    Writer list;
    size_t sent = 0;
    for (const filestore::DirectoryEntry& entry : entries) {
        Writer one;
        Writer::Mark m = one.begin(kSequence);
        writeFileName(one, contextC(0), entry.name);
        writeAttributes(one, contextC(1), entry.attributes);
        one.end(m);
        // The size is taken as if this entry were already in, because a longer content can need a
        // longer length field. With entries of 60 octets and a budget of 200, three make 180 + 3 +
        // 16 = 199 and fit; a fourth does not.
        if (encodedSize(kSequence, list.size() + one.size()) + kDirectoryFrame > ctx.responseBudget)
            break;
        list.raw(one.bytes());
        ++sent;
    }
    // An empty page that promises more would give the client no name to continue after, so a first
    // entry that is too large is an error. An empty directory is still a normal response.
    if (sent == 0 && !entries.empty())
        return Outcome::failed(error::kPduSize);

    // The inner SEQUENCE is needed because the list's context tag is explicit.
    Writer::Mark m = w.begin(contextC(service));
    Writer::Mark l = w.begin(contextC(0));
    Writer::Mark s = w.begin(kSequence);
    w.raw(list.bytes());
    w.end(s);
    w.end(l);
    // moreFollows defaults to false in this service, so it is written only when entries are left.
    if (sent < entries.size())
        w.boolean(context(1), true);
    w.end(m);
    return Outcome::response();
}

Outcome serveFileOpen(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    const uint32_t service = serviceTag(Service::FileOpen);
    if (request.tag != contextC(service))
        return Outcome::rejected(reject::kInvalidArgument);
    Reader r(request);
    Tlv nameTlv, positionTlv;
    std::string name;
    uint32_t position = 0;
    // Unlike the names in FileDirectory, both elements are required here, name first and then
    // position.
    if (!r.nextIf(contextC(0), nameTlv) || !parseFileName(nameTlv, name) ||
        !r.nextIf(context(1), positionTlv) || !toUint32(positionTlv, position) || !r.atEnd())
        return Outcome::rejected(reject::kInvalidArgument);

    int32_t frsmId = 0;
    filestore::FileAttributes attributes;
    // The open file is recorded with the calling association, so the ID returned is looked up
    // among that association's files in FileRead and FileClose.
    const filestore::FileError e =
        filestore::openFile(name, position, ctx.peer.files, frsmId, attributes);
    if (e != filestore::FileError::None)
        return failed(e);
    Writer::Mark m = w.begin(contextC(service));
    w.integer(context(0), frsmId);
    writeAttributes(w, contextC(1), attributes);
    w.end(m);
    return Outcome::response();
}

Outcome serveFileRead(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    int32_t frsmId = 0;
    if (!frsmIdOf(request, Service::FileRead, frsmId))
        return Outcome::rejected(reject::kInvalidArgument);
    // Guards the unsigned subtraction below: a budget of 10 less 16 would wrap to a huge read
    // size. A budget of exactly 16 is refused too, as it leaves no room for data.
    if (ctx.responseBudget <= kReadFrame)
        return Outcome::failed(error::kPduSize);
    std::vector<uint8_t> data;
    bool moreFollows = false;
    const filestore::FileError e = filestore::readFile(
        ctx.peer.files, frsmId, ctx.responseBudget - kReadFrame, data, moreFollows);
    if (e != filestore::FileError::None)
        return failed(e);
    Writer::Mark m = w.begin(contextC(serviceTag(Service::FileRead)));
    w.primitive(context(0), data.data(), data.size());
    // Here moreFollows defaults to true, the reverse of FileDirectory, so only the last block
    // carries it.
    if (!moreFollows)
        w.boolean(context(1), false);
    w.end(m);
    return Outcome::response();
}

Outcome serveFileClose(ServiceContext& ctx, const Tlv& request, Writer& w)
{
    int32_t frsmId = 0;
    if (!frsmIdOf(request, Service::FileClose, frsmId))
        return Outcome::rejected(reject::kInvalidArgument);
    // The ID is resolved in the caller's own open files, as in FileRead.
    const filestore::FileError e = filestore::closeFile(ctx.peer.files, frsmId);
    if (e != filestore::FileError::None)
        return failed(e);
    w.null(context(serviceTag(Service::FileClose)));
    return Outcome::response();
}

Outcome serveFileDelete(ServiceContext&, const Tlv& request, Writer& w)
{
    const uint32_t service = serviceTag(Service::FileDelete);
    std::string name;
    // The service element is itself the sequence of name parts, so it goes to the name parser
    // directly.
    if (request.tag != contextC(service) || !parseFileName(request, name))
        return Outcome::rejected(reject::kInvalidArgument);
    const filestore::FileError e = filestore::deleteFile(name);
    if (e != filestore::FileError::None)
        return failed(e);
    w.null(context(service));
    return Outcome::response();
}

} // namespace iec61850::mms
