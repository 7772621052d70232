// What a file-store request can fail with; the MMS services map these to
// their service errors.
#ifndef IEC61850_FILESTORE_FILE_ERROR_H
#define IEC61850_FILESTORE_FILE_ERROR_H

namespace iec61850::filestore {

enum class FileError {
    None,
    Other,
    NameSyntax,      // empty where a file is needed, too long, a NUL byte
    AccessDenied,    // outside the root, a link, not a regular file
    NonExistent,
    PositionInvalid, // FileOpen beyond the end
    TooManyOpen,     // the association already has its files open
    UnknownFrsm,     // no open file of that id
};

} // namespace iec61850::filestore

#endif
