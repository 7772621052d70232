// The file store: directory listing, open, read, close and delete of the
// regular files beneath kRoot. Nothing here keeps state between requests
// except the association's OpenFiles.
#ifndef IEC61850_FILESTORE_FILE_STORE_H
#define IEC61850_FILESTORE_FILE_STORE_H

#include "filestore/file_error.h"
#include "filestore/open_files.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace iec61850::filestore {

struct FileAttributes {
    uint64_t size = 0;
    time_t modified = 0;
};

struct DirectoryEntry {
    std::string name; // as a client opens it: "sub/file.txt"; directories end in '/'
    FileAttributes attributes;
};

// The regular files and directories that spec names (a directory: its
// entries; a file: that one), sorted by name, only those after
// continueAfter when it is not empty. Links and other kinds are left out.
FileError listDirectory(std::string_view spec, std::string_view continueAfter,
                        std::vector<DirectoryEntry>& out);

FileError openFile(std::string_view name, uint32_t initialPosition, OpenFiles& files,
                   int32_t& frsmId, FileAttributes& attributes);

// At most max octets from the current position; moreFollows is false once
// the end is reached.
FileError readFile(OpenFiles& files, int32_t frsmId, size_t max, std::vector<uint8_t>& data,
                   bool& moreFollows);

FileError closeFile(OpenFiles& files, int32_t frsmId);

FileError deleteFile(std::string_view name);

} // namespace iec61850::filestore

#endif
