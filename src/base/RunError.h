#pragma once

#include <QString>
#include <exception>

namespace orv {

// Error numbers the program raises and tests for; the values are the classic run-time ones.
namespace err {
inline constexpr int InvalidCall = 5;
inline constexpr int TypeMismatch = 13;
inline constexpr int InternalError = 51;
inline constexpr int BadFileName = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIo = 57;
inline constexpr int FileExists = 58;
inline constexpr int DiskFull = 61;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathFileAccess = 75;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectNotSet = 91;
inline constexpr int CannotCreateObject = 429;
inline constexpr int AutomationError = 440;
inline constexpr int InvalidPicture = 481;
inline constexpr int DialogBufferTooSmall = 20476;
} // namespace err

// The one failure type of the program: a number and a description for the error box.
class RunError : public std::exception {
public:
    RunError(int number, QString description);

    int number() const noexcept { return m_number; }
    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

// The failure for a file-system call that set errno, e.g. "Permission denied: /path".
// `isFile` picks "File not found" (53) over "Path not found" (76) for a missing entry.
RunError fileSystemError(int errnoValue, const QString& path, bool isFile = false);

} // namespace orv
