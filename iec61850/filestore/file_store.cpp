/*
 * Serves file requests by resolving the name to a parent directory descriptor plus a last
 * component, then working relative to that descriptor. Listing tries the name as a directory first
 * and as a single file second. openFile places a checked descriptor in the caller's OpenFiles, and
 * readFile and closeFile reach it by the id returned. The read position lives in the descriptor
 * itself, so successive reads continue where the last one ended.
 */
#include "filestore/file_store.h"

#include "filestore/file_names.h"

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iec61850::filestore {

namespace {

FileAttributes attributesOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_size), st.st_mtime};
}

// Rebuilds a prefix from the first count parts: a, b, c with count 2 gives "a/b/", and count 0
// gives an empty string.
std::string joined(const std::vector<std::string>& parts, size_t count)
{
    std::string name;
    for (size_t i = 0; i < count; ++i)
        name += parts[i] + "/";
    return name;
}

// The directory holding the last component, and that component.
struct Leaf {
    Fd dir;
    std::string name;
    bool mustBeDirectory = false; // the client's name ends in '/'
};

// Only a regular file named as a file will do.
bool isFile(const Leaf& leaf, const struct stat& st)
{
    return S_ISREG(st.st_mode) && !leaf.mustBeDirectory;
}

// Opens only the parent: "sub/x.txt" leaves dir at sub and name as "x.txt", whether or not that
// file exists. The caller checks the last component itself.
FileError resolveLeaf(std::string_view name, Leaf& out)
{
    std::vector<std::string> parts;
    FileError e = splitName(name, parts);
    if (e != FileError::None)
        return e;
    if (parts.empty())
        return FileError::NameSyntax; // the root is no file
    e = openDirectory(parts, parts.size() - 1, out.dir);
    out.name = parts.back();
    out.mustBeDirectory = namesDirectory(name);
    return e;
}

// The leaf as it is, not followed: only a regular file will do.
FileError resolveRegularFile(std::string_view name, Leaf& leaf, struct stat& st)
{
    const FileError e = resolveLeaf(name, leaf);
    if (e != FileError::None)
        return e;
    // Looks at the entry itself, so a symbolic link shows up as a link and is then denied by
    // isFile.
    if (fstatat(leaf.dir.get(), leaf.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errorOf(errno);
    return isFile(leaf, st) ? FileError::None : FileError::AccessDenied;
}

// Entries of an open directory, each checked without following links.
FileError readEntries(Fd dir, const std::string& prefix, std::vector<DirectoryEntry>& out)
{
    DIR* d = fdopendir(dir.get());
    if (!d)
        return errorOf(errno);
    // Released only now because fdopendir takes the descriptor over only on success; on the
    // failure path above, dir still closes it.
    const int fd = dir.release(); // closedir closes it
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // An entry that vanishes between readdir and this call is left out instead of failing the
        // whole listing.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            out.push_back({prefix + name, attributesOf(st)});
        else if (S_ISDIR(st.st_mode))
            out.push_back({prefix + name + "/", {0, st.st_mtime}});
    }
    closedir(d);
    return FileError::None;
}

FileError listEntries(std::string_view spec, std::vector<DirectoryEntry>& out)
{
    std::vector<std::string> parts;
    FileError e = splitName(spec, parts);
    if (e != FileError::None)
        return e;
    Fd dir;
    e = openDirectory(parts, parts.size(), dir);
    if (e == FileError::None)
        return readEntries(std::move(dir), joined(parts, parts.size()), out);
    // Opening a plain file as a directory ends in ENOTDIR and so in NonExistent, which is why that
    // error alone leads to the second try. With no parts the root itself is missing, and there is
    // no file to try.
    if (e != FileError::NonExistent || parts.empty())
        return e;
    // Not a directory: perhaps one file.
    Leaf leaf;
    struct stat st;
    e = resolveRegularFile(spec, leaf, st);
    if (e != FileError::None)
        return e;
    // Built from the parts, so "./a//b.txt" is listed as "a/b.txt".
    out.push_back({joined(parts, parts.size() - 1) + leaf.name, attributesOf(st)});
    return FileError::None;
}

} // namespace

FileError listDirectory(std::string_view spec, std::string_view continueAfter,
                        std::vector<DirectoryEntry>& out)
{
    out.clear();
    const FileError e = listEntries(spec, out);
    if (e != FileError::None) {
        out.clear();
        return e;
    }
    std::sort(out.begin(), out.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    // Drops everything up to and including continueAfter: from a, b, c after "b" only c remains.
    // The key need not still exist, so a listing can go on after that entry was deleted. This
    // relies on the sort above using the same byte order.
    if (!continueAfter.empty())
        out.erase(out.begin(),
                  std::upper_bound(out.begin(), out.end(), continueAfter,
                                   [](std::string_view key, const DirectoryEntry& d) {
                                       return key < d.name;
                                   }));
    return FileError::None;
}

FileError openFile(std::string_view name, uint32_t initialPosition, OpenFiles& files,
                   int32_t& frsmId, FileAttributes& attributes)
{
    // The limit has to be checked here, since OpenFiles::add does not test it.
    if (files.full())
        return FileError::TooManyOpen;
    Leaf leaf;
    FileError e = resolveLeaf(name, leaf);
    if (e != FileError::None)
        return e;
    // O_NONBLOCK: a FIFO must not hang the connection; it is refused below.
    Fd file(openat(leaf.dir.get(), leaf.name.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return errorOf(errno);
    struct stat st;
    // Asks the opened descriptor, not the name, so type and size belong to the very file that will
    // be read even if the name is replaced meanwhile.
    if (fstat(file.get(), &st) != 0)
        return errorOf(errno);
    if (!isFile(leaf, st))
        return FileError::AccessDenied;
    // A position equal to the size is allowed: in a file of 10 octets, 10 opens and the first read
    // returns nothing, while 11 is refused.
    if (initialPosition > static_cast<uint64_t>(st.st_size))
        return FileError::PositionInvalid;
    if (lseek(file.get(), initialPosition, SEEK_SET) < 0)
        return errorOf(errno);
    attributes = attributesOf(st);
    // Ownership passes to files; the outputs are written only once nothing can fail with an error
    // any more.
    frsmId = files.add(std::move(file));
    return FileError::None;
}

FileError readFile(OpenFiles& files, int32_t frsmId, size_t max, std::vector<uint8_t>& data,
                   bool& moreFollows)
{
    // Borrowed from files, which stays the owner, so it must not be closed here.
    const int fd = files.descriptor(frsmId);
    if (fd < 0)
        return FileError::UnknownFrsm;
    data.resize(max);
    size_t got = 0;
    // read may deliver less than asked, so it is repeated until max is reached or the file ends;
    // an interrupted call is simply retried.
    while (got < max) {
        const ssize_t n = ::read(fd, data.data() + got, max - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errorOf(errno);
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    moreFollows = false;
    // Fewer than max octets means the end was met. A full buffer needs a look at the position:
    // with 80 octets and max 40, the first read stops at 40 and reports more, the second stops at
    // 80 and does not.
    if (got == max) {
        struct stat st;
        const off_t at = lseek(fd, 0, SEEK_CUR);
        moreFollows = fstat(fd, &st) == 0 && at >= 0 && at < st.st_size;
    }
    return FileError::None;
}

FileError closeFile(OpenFiles& files, int32_t frsmId)
{
    return files.close(frsmId) ? FileError::None : FileError::UnknownFrsm;
}

FileError deleteFile(std::string_view name)
{
    Leaf leaf;
    struct stat st;
    const FileError e = resolveRegularFile(name, leaf, st);
    if (e != FileError::None)
        return e;
    // With flags 0 a directory is never removed. A file that is still open stays readable through
    // its descriptor until that is closed.
    if (unlinkat(leaf.dir.get(), leaf.name.c_str(), 0) != 0)
        return errorOf(errno);
    return FileError::None;
}

} // namespace iec61850::filestore
