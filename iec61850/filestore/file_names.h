// Client file names resolved beneath the file-store root. A name is a
// relative path of plain components; each component is opened with
// O_NOFOLLOW from the root down, so neither "..", an absolute path nor a
// symbolic link anywhere on the way can lead outside the root.
#ifndef IEC61850_FILESTORE_FILE_NAMES_H
#define IEC61850_FILESTORE_FILE_NAMES_H

#include "filestore/file_error.h"

#include <string>
#include <string_view>
#include <vector>

namespace iec61850::filestore {

// The root, relative to the server's working directory.
constexpr const char* kRoot = "./vmd-filestore/";
constexpr size_t kMaxNameLength = 1024;

// The components of a name; "." and empty components are dropped, so ""
// and "." name the root itself.
FileError splitName(std::string_view name, std::vector<std::string>& parts);

// True when the name ends in '/' (or "/."): whatever its last component
// is, the name is that of a directory.
bool namesDirectory(std::string_view name);

// A descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd();
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The directory that parts[0 .. count) names beneath the root.
FileError openDirectory(const std::vector<std::string>& parts, size_t count, Fd& out);

// The error that an errno of openat/fstatat on a client's name stands for.
FileError errorOf(int err);

} // namespace iec61850::filestore

#endif
