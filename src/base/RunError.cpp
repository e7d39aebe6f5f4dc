/*
 * Builds RunError values and maps errno codes from file-system calls to the program's error
 * numbers, appending the path to the description.
 */
#include "base/RunError.h"

#include <cerrno>

namespace orv {

// m_what is a UTF-8 copy made once, so what() returns a pointer that lives as long as the error;
// this relies on m_description being declared before m_what.
RunError::RunError(int number, QString description)
    : m_number(number), m_description(std::move(description)), m_what(m_description.toUtf8()) {}

RunError fileSystemError(int errnoValue, const QString& path, bool isFile) {
    struct Mapping {
        int number;
        const char* text;
    };
    const Mapping m = [&]() -> Mapping {
        switch (errnoValue) {
        case EACCES:
        case EPERM:
        case EROFS:
            return {err::PermissionDenied, "Permission denied"};
        case ENOENT:
            return isFile ? Mapping{err::FileNotFound, "File not found"}
                          : Mapping{err::PathNotFound, "Path not found"};
        case ENOTDIR:
        case ELOOP:
            return {err::PathNotFound, "Path not found"};
        case ENAMETOOLONG:
        case EILSEQ:
            return {err::BadFileName, "Bad file name"};
        case EEXIST:
            return {err::FileExists, "File already exists"};
        case ENOSPC:
        case EDQUOT:
            return {err::DiskFull, "Disk full"};
        case EIO:
            return {err::DeviceIo, "Device I/O error"};
        default:
            return {err::PathFileAccess, "Path/File access error"};
        }
    }();
    // For example, ENOENT on "/a/b" with isFile true gives 53 and "File not found: /a/b"; unlisted
    // errno values fall to 75.
    return RunError(m.number, QStringLiteral("%1: %2").arg(QLatin1String(m.text), path));
}

} // namespace orv
