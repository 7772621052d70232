/*
 * Turns a client's name into components and opens directories from kRoot down. splitName judges
 * the text alone; openDirectory then opens each accepted part relative to the descriptor before
 * it. Fd owns every descriptor on the way, so an early return leaves none open, and errorOf
 * translates system failures for the callers.
 */
#include "filestore/file_names.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iec61850::filestore {

Fd::~Fd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Fd& Fd::operator=(Fd&& other) noexcept
{
    // Without this test, assigning an Fd to itself would close the descriptor and then keep its
    // number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

FileError splitName(std::string_view name, std::vector<std::string>& parts)
{
    parts.clear();
    if (name.size() > kMaxNameLength || name.find('\0') != std::string_view::npos)
        return FileError::NameSyntax;
    if (!name.empty() && name.front() == '/')
        return FileError::AccessDenied;
    size_t start = 0;
    // Runs with start equal to the size too, which handles the empty name and a trailing slash as
    // an empty part. "a//b/./c" yields a, b, c.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..")
            return FileError::AccessDenied;
        if (part.size() > NAME_MAX)
            return FileError::NameSyntax;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return FileError::None;
}

// Needed because splitName drops the ending: "a/b/" and "a/b" give the same parts, but only the
// first returns true here.
bool namesDirectory(std::string_view name)
{
    const size_t slash = name.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view last = name.substr(slash + 1);
    return last.empty() || last == ".";
}

FileError errorOf(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return FileError::NonExistent;
    case ELOOP: // O_NOFOLLOW met a symbolic link
    case EACCES:
    case EPERM:
    case EISDIR:
        return FileError::AccessDenied;
    case ENAMETOOLONG:
        return FileError::NameSyntax;
    default:
        return FileError::Other;
    }
}

namespace {

// O_DIRECTORY meeting a link says ENOTDIR; a link is no way out either.
bool isLink(int dir, const std::string& name)
{
    struct stat st;
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

FileError openDirectory(const std::vector<std::string>& parts, size_t count, Fd& out)
{
    Fd dir(::open(kRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return errorOf(errno);
    for (size_t i = 0; i < count; ++i) {
        Fd next(::openat(dir.get(), parts[i].c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // dir still holds the parent at this point, so the link test looks in the right place.
        // ELOOP yields AccessDenied, whereas plain ENOTDIR yields NonExistent.
        if (!next)
            return errorOf(errno == ENOTDIR && isLink(dir.get(), parts[i]) ? ELOOP : errno);
        dir = std::move(next);
    }
    // out is assigned only after every part has opened; on failure the caller's Fd is unchanged.
    out = std::move(dir);
    return FileError::None;
}

} // namespace iec61850::filestore
