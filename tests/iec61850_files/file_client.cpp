/*
 * Encodes MMS file requests in BER, sends them through the test client and decodes the replies
 * into the caller's out parameters. Replies pass through expect, which checks the service tag, and
 * contents that do not decode go through broken, so ok() stays true only for a response the method
 * could use. A file is worked on by the id that open returns, which read and close take.
 * directoryAll and fetch build on the single requests and repeat them until the server says
 * nothing follows.
 */
#include "file_client.h"

namespace vektest {

using namespace iec61850::ber;

namespace {

constexpr uint32_t kGraphicString = universal(25);
// A request and its response share the number but not always the form: read is asked with a
// primitive tag and answered with a constructed one, delete the other way round.
constexpr uint32_t kOpen = 72, kRead = 73, kClose = 74, kDelete = 76, kDirectory = 77;

void fileName(Writer& w, uint32_t tag, const std::string& name)
{
    Writer::Mark m = w.begin(tag);
    w.text(kGraphicString, name);
    w.end(m);
}

// Joins the parts without a separator, so "sub/" and "a" give "sub/a". A part of another type
// fails the name, while no parts at all give an empty one.
bool parseName(const Tlv& t, std::string& out)
{
    Reader r(t);
    Tlv part;
    out.clear();
    while (r.next(part)) {
        if (part.tag != kGraphicString)
            return false;
        out += std::string(toText(part));
    }
    return !r.failed();
}

// The size is required and the modification time optional; anything left after them makes the
// entry invalid.
bool parseAttributes(const Tlv& t, FileEntry& e)
{
    Reader r(t);
    Tlv size, modified;
    int64_t n = 0;
    if (!r.nextIf(context(0), size) || !toInt64(size, n))
        return false;
    e.size = static_cast<uint64_t>(n);
    if (r.nextIf(context(1), modified))
        e.lastModified = std::string(toText(modified));
    return r.atEnd();
}

// Error and Reject replies pass unchanged, so that tests can inspect their class and code. A
// response to some other service becomes None.
FileResult expect(MmsReply reply, uint32_t tag)
{
    if (reply.kind == MmsReply::Kind::Response && reply.service.tag != tag)
        reply.kind = MmsReply::Kind::None;
    return {std::move(reply)};
}

// Changes the kind alone, which is enough to make ok() false; the rest of the reply stays for
// inspection.
FileResult broken(FileResult r)
{
    r.reply.kind = MmsReply::Kind::None;
    return r;
}

} // namespace

FileResult FileClient::directory(const std::string* spec, const std::string* continueAfter,
                                 std::vector<FileEntry>& entries, bool& more)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(kDirectory));
    // A null pointer leaves the element out, which differs from sending an empty name.
    if (spec)
        fileName(w, contextC(0), *spec);
    if (continueAfter)
        fileName(w, contextC(1), *continueAfter);
    w.end(m);
    FileResult r = expect(client_.request(w.bytes()), contextC(kDirectory));
    // moreFollows defaults to false in this service. Setting it before the first return also gives
    // the caller a defined value on failure.
    more = false;
    if (!r.ok())
        return r;
    Reader top(r.reply.service);
    Tlv list, seq, entry, flag;
    if (!top.nextIf(contextC(0), list))
        return broken(std::move(r));
    // The entries sit two levels deep: tag [0] holds one SEQUENCE, and that holds the entries.
    // Anything beside that SEQUENCE is an error.
    Reader lr(list);
    if (!lr.nextIf(kSequence, seq) || !lr.atEnd())
        return broken(std::move(r));
    Reader er(seq);
    while (er.next(entry)) {
        Reader fr(entry);
        Tlv name, attributes;
        FileEntry e;
        if (entry.tag != kSequence || !fr.nextIf(contextC(0), name) || !parseName(name, e.name) ||
            !fr.nextIf(contextC(1), attributes) || !parseAttributes(attributes, e))
            return broken(std::move(r));
        // Entries are appended and not cleared first, which lets directoryAll gather its pages in
        // one vector. Entries decoded before a bad one stay in it.
        entries.push_back(e);
    }
    if (top.nextIf(context(1), flag) && !toBool(flag, more))
        return broken(std::move(r));
    return r;
}

FileResult FileClient::directoryAll(const std::string* spec, std::vector<FileEntry>& entries,
                                    int& pages)
{
    entries.clear();
    pages = 0;
    bool more = true;
    FileResult r;
    while (more) {
        std::string after = entries.empty() ? "" : entries.back().name;
        const size_t before = entries.size();
        r = directory(spec, entries.empty() ? nullptr : &after, entries, more);
        ++pages;
        // A page that promises more but adds no entry would lead to the same request again,
        // without end, so it counts as broken.
        if (!r.ok() || (more && entries.size() == before))
            return broken(std::move(r));
    }
    return r;
}

FileResult FileClient::open(const std::string& name, uint32_t position, int32_t& frsmId,
                            uint64_t& size)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(kOpen));
    fileName(w, contextC(0), name);
    w.unsignedInteger(context(1), position);
    w.end(m);
    FileResult r = expect(client_.request(w.bytes()), contextC(kOpen));
    if (!r.ok())
        return r;
    Reader top(r.reply.service);
    Tlv id, attributes;
    int64_t n = 0;
    FileEntry e;
    if (!top.nextIf(context(0), id) || !toInt64(id, n) || !top.nextIf(contextC(1), attributes) ||
        !parseAttributes(attributes, e))
        return broken(std::move(r));
    // Both out parameters are set after everything has decoded, so a failed open leaves the
    // caller's values as they were.
    frsmId = static_cast<int32_t>(n);
    size = e.size;
    return r;
}

FileResult FileClient::read(int32_t frsmId, std::vector<uint8_t>& data, bool& more)
{
    Writer w;
    w.integer(context(kRead), frsmId);
    FileResult r = expect(client_.request(w.bytes()), contextC(kRead));
    if (!r.ok())
        return r;
    Reader top(r.reply.service);
    Tlv d, flag;
    // Unlike in a directory response, a missing moreFollows means true here, so the end of the
    // file has to be stated.
    more = true; // the default when left out
    if (!top.nextIf(context(0), d))
        return broken(std::move(r));
    data.assign(d.value, d.value + d.length);
    if (top.nextIf(context(1), flag) && !toBool(flag, more))
        return broken(std::move(r));
    return r;
}

FileResult FileClient::fetch(const std::string& name, std::vector<uint8_t>& content)
{
    int32_t id = 0;
    uint64_t size = 0;
    content.clear();
    FileResult r = open(name, 0, id, size);
    bool more = true;
    while (r.ok() && more) {
        std::vector<uint8_t> chunk;
        r = read(id, chunk, more);
        // chunk is new in each round and stays empty when read fails, so nothing stale is
        // appended.
        content.insert(content.end(), chunk.begin(), chunk.end());
    }
    if (!r.ok())
        return r;
    return close(id);
}

FileResult FileClient::close(int32_t frsmId)
{
    Writer w;
    w.integer(context(kClose), frsmId);
    return expect(client_.request(w.bytes()), context(kClose));
}

FileResult FileClient::remove(const std::string& name)
{
    Writer w;
    Writer::Mark m = w.begin(contextC(kDelete));
    // The name stands directly in the service element, without the inner tag [0] that open uses.
    w.text(kGraphicString, name);
    w.end(m);
    return expect(client_.request(w.bytes()), context(kDelete));
}

} // namespace vektest
