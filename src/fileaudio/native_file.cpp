/*
 * Implements NativeFile over Win32 handles or POSIX descriptors, one branch chosen at compile
 * time, each with its own lastError, move assignment, opening, sizing, reads and writes,
 * truncation, identity check, sync and close. The opening functions return a closed object and set
 * ec on failure. The other operations clear ec on success and assume an open file. Reads and
 * writes pass an explicit offset on every call and loop in pieces of at most kMaxIo.
 * fileErrorReason turns the codes these calls produce into short phrases for the user.
 */
#include "fileaudio/native_file.h"

#include <algorithm>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestravel::plugins {

namespace {
// One system call moves at most this much, so sizes fit every platform's count type.
constexpr size_t kMaxIo = size_t{1} << 30;
} // namespace

// A destructor cannot report failure, so any close error is dropped here. Callers that need it
// call close themselves first.
NativeFile::~NativeFile()
{
    std::error_code ignored;
    close(ignored);
}

// Delegates to move assignment. The default member initializer leaves this object closed, so the
// close inside that call does nothing.
NativeFile::NativeFile(NativeFile&& other) noexcept
{
    *this = std::move(other);
}

#ifdef _WIN32

namespace {
// GetLastError must be read right after the failing call, before any other system call replaces
// it.
std::error_code lastError() noexcept
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// Builds an OVERLAPPED that carries a 64-bit offset as two DWORDs; offset 0x100000010 gives Offset
// 0x10 and OffsetHigh 1. Passing it to ReadFile or WriteFile makes the transfer start at that
// position.
OVERLAPPED at(uint64_t offset) noexcept
{
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return o;
}
} // namespace

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept
{
    // Without this guard, self-assignment would close the handle and then take the null it had
    // just left.
    if (this != &other) {
        std::error_code ignored;
        close(ignored);
        // The source is left null, so its destructor closes nothing.
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

NativeFile NativeFile::openForReading(const std::filesystem::path& path, std::error_code& ec)
{
    NativeFile file;
    // A streamed file stays open while it plays; sharing deletion lets the user delete or
    // rename it meanwhile, as on Linux.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = lastError();
        return file;
    }
    // A pipe or a device would block reads or never end: only disk files are read.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        // Closing before returning means no handle leaks, and the returned object stays closed.
        CloseHandle(h);
        ec = std::make_error_code(std::errc::not_supported);
        return file;
    }
    ec.clear();
    file.handle = h;
    return file;
}

NativeFile NativeFile::createNew(const std::filesystem::path& path, std::error_code& ec)
{
    NativeFile file;
    // CREATE_NEW fails with ERROR_FILE_EXISTS when anything is at the path, and fileErrorReason
    // maps that to "File exists".
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        ec = lastError();
        return file;
    }
    // A device name opens the device, and what is written there is lost. Nothing was created
    // on a disk, so nothing is removed.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        ec = std::make_error_code(std::errc::not_supported);
        return file;
    }
    ec.clear();
    file.handle = h;
    return file;
}

bool NativeFile::isOpen() const noexcept
{
    return handle != nullptr;
}

// On failure this returns 0 with ec set, so a 0 is only an empty file when ec is clear.
uint64_t NativeFile::size(std::error_code& ec) const noexcept
{
    LARGE_INTEGER s{};
    if (!GetFileSizeEx(static_cast<HANDLE>(handle), &s)) {
        ec = lastError();
        return 0;
    }
    ec.clear();
    return static_cast<uint64_t>(s.QuadPart);
}

NativeFile::Stamp NativeFile::stamp(std::error_code& ec) const noexcept
{
    FILE_BASIC_INFO basic{};
    LARGE_INTEGER s{};
    // Both calls must succeed. The write time is the FILETIME count of 100-nanosecond ticks,
    // stored as-is.
    if (!GetFileSizeEx(static_cast<HANDLE>(handle), &s) ||
        !GetFileInformationByHandleEx(static_cast<HANDLE>(handle), FileBasicInfo, &basic, sizeof(basic))) {
        ec = lastError();
        return {};
    }
    ec.clear();
    return {static_cast<uint64_t>(s.QuadPart), basic.LastWriteTime.QuadPart};
}

size_t NativeFile::readAt(uint64_t offset, void* dst, size_t n, std::error_code& ec) const noexcept
{
    ec.clear();
    size_t done = 0;
    while (done < n) {
        // Capping at kMaxIo keeps each request inside a DWORD. For n = 3 GiB the loop issues three
        // 1 GiB reads.
        const auto want = static_cast<DWORD>(std::min(n - done, kMaxIo));
        OVERLAPPED o = at(offset + done);
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle), static_cast<char*>(dst) + done, want, &got, &o)) {
            // Reading past the end reports ERROR_HANDLE_EOF. That is treated as a short count with
            // ec clear, not as an error, as the header promises.
            if (GetLastError() != ERROR_HANDLE_EOF)
                ec = lastError();
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

size_t NativeFile::writeAt(uint64_t offset, const void* src, size_t n, std::error_code& ec) noexcept
{
    ec.clear();
    size_t done = 0;
    while (done < n) {
        const auto want = static_cast<DWORD>(std::min(n - done, kMaxIo));
        OVERLAPPED o = at(offset + done);
        DWORD put = 0;
        if (!WriteFile(static_cast<HANDLE>(handle), static_cast<const char*>(src) + done, want, &put,
                       &o)) {
            ec = lastError();
            break;
        }
        // A write that moves nothing would otherwise spin forever, so it ends the loop as
        // io_error.
        if (put == 0) {
            ec = std::make_error_code(std::errc::io_error);
            break;
        }
        done += put;
    }
    return done;
}

bool NativeFile::truncate(uint64_t size, std::error_code& ec) noexcept
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(size);
    // SetEndOfFile cuts at the handle's file pointer, so the pointer is moved first. readAt and
    // writeAt never rely on that pointer.
    if (!SetFilePointerEx(static_cast<HANDLE>(handle), to, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(static_cast<HANDLE>(handle))) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

bool NativeFile::isFileAt(const std::filesystem::path& path) const noexcept
{
    if (!handle)
        return false;
    BY_HANDLE_FILE_INFORMATION mine{};
    BY_HANDLE_FILE_INFORMATION there{};
    // If the open file's identity cannot be read, the answer is false, as the header promises when
    // in doubt.
    if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &mine))
        return false;
    // No access asked: only the file's identity is read, whoever else has it open.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(h, &there) != 0;
    CloseHandle(h);
    // Volume serial plus file index identify one file. A different file put at the path has a
    // different index even with the same name.
    return known && mine.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == there.nFileIndexHigh && mine.nFileIndexLow == there.nFileIndexLow;
}

bool NativeFile::syncToDisk(std::error_code& ec) noexcept
{
    if (!FlushFileBuffers(static_cast<HANDLE>(handle))) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

bool NativeFile::close(std::error_code& ec) noexcept
{
    // Closing an already closed object returns true with ec clear, so the destructor after an
    // explicit close does no harm.
    ec.clear();
    if (!handle)
        return true;
    // The member is nulled before the result is known, so the handle is never closed twice.
    const bool ok = CloseHandle(static_cast<HANDLE>(std::exchange(handle, nullptr))) != 0;
    if (!ok)
        ec = lastError();
    return ok;
}

#else

namespace {
std::error_code lastError() noexcept
{
    // errno is read at once, before another call can change it.
    return {errno, std::generic_category()};
}
} // namespace

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept
{
    if (this != &other) {
        std::error_code ignored;
        close(ignored);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

NativeFile NativeFile::openForReading(const std::filesystem::path& path, std::error_code& ec)
{
    NativeFile file;
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer;
    // only a regular file is kept, and it reads blocking as usual.
    int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f < 0) {
        ec = lastError();
        return file;
    }
    struct stat st {};
    const bool statted = ::fstat(f, &st) == 0;
    // This check refuses directories, FIFOs and devices alike. Directories get is_a_directory,
    // which fileErrorReason words as "Destination is a folder"; other non-regular files get
    // not_supported.
    if (!statted || !S_ISREG(st.st_mode)) {
        ec = !statted ? lastError()
             : S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                   : std::make_error_code(std::errc::not_supported);
        ::close(f);
        return file;
    }
    // Clearing O_NONBLOCK restores ordinary blocking preads once the file is known to be regular.
    const int flags = ::fcntl(f, F_GETFL);
    if (flags < 0 || ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ec = lastError();
        ::close(f);
        return file;
    }
    ::posix_fadvise(f, 0, 0, POSIX_FADV_SEQUENTIAL);
    ec.clear();
    file.fd = f;
    return file;
}

NativeFile NativeFile::createNew(const std::filesystem::path& path, std::error_code& ec)
{
    NativeFile file;
    // With O_CREAT and O_EXCL the call fails with EEXIST if anything exists at the path, a
    // symbolic link included. The 0666 mode is narrowed by the process umask.
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f < 0) {
        ec = lastError();
        return file;
    }
    ec.clear();
    file.fd = f;
    return file;
}

bool NativeFile::isOpen() const noexcept
{
    return fd >= 0;
}

uint64_t NativeFile::size(std::error_code& ec) const noexcept
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ec = lastError();
        return 0;
    }
    ec.clear();
    return static_cast<uint64_t>(st.st_size);
}

NativeFile::Stamp NativeFile::stamp(std::error_code& ec) const noexcept
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ec = lastError();
        return {};
    }
    ec.clear();
    // Nanoseconds since the epoch: 2 s and 5 ns give 2000000005.
    return {static_cast<uint64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

size_t NativeFile::readAt(uint64_t offset, void* dst, size_t n, std::error_code& ec) const noexcept
{
    ec.clear();
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, static_cast<char*>(dst) + done, std::min(n - done, kMaxIo),
                                    static_cast<off_t>(offset + done));
        if (got < 0) {
            // A call interrupted by a signal is retried at the same offset, since nothing was
            // transferred.
            if (errno == EINTR)
                continue;
            ec = lastError();
            break;
        }
        // pread returning 0 means end of file, so the result is a short count with ec clear.
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t NativeFile::writeAt(uint64_t offset, const void* src, size_t n, std::error_code& ec) noexcept
{
    ec.clear();
    size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd, static_cast<const char*>(src) + done,
                                     std::min(n - done, kMaxIo), static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            ec = lastError();
            break;
        }
        // A zero-byte pwrite would loop forever, so it is reported as io_error.
        if (put == 0) {
            ec = std::make_error_code(std::errc::io_error);
            break;
        }
        done += static_cast<size_t>(put);
    }
    return done;
}

bool NativeFile::truncate(uint64_t size, std::error_code& ec) noexcept
{
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

bool NativeFile::isFileAt(const std::filesystem::path& path) const noexcept
{
    struct stat mine {};
    struct stat there {};
    // lstat: a link put in the file's place is not the file.
    return fd >= 0 && ::fstat(fd, &mine) == 0 && ::lstat(path.c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool NativeFile::syncToDisk(std::error_code& ec) noexcept
{
    if (::fsync(fd) != 0) {
        ec = lastError();
        return false;
    }
    ec.clear();
    return true;
}

bool NativeFile::close(std::error_code& ec) noexcept
{
    ec.clear();
    if (fd < 0)
        return true;
    // The descriptor is gone after close whatever it reports, so it is never retried.
    const bool ok = ::close(std::exchange(fd, -1)) == 0;
    if (!ok)
        ec = lastError();
    return ok;
}

#endif

const char* fileErrorReason(const std::error_code& ec) noexcept
{
#ifdef _WIN32
    // Windows codes are matched by number first. Otherwise they fall through to the portable
    // conditions below, which also cover the errno codes of the POSIX branch.
    if (ec.category() == std::system_category()) {
        switch (ec.value()) {
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return "Folder does not exist";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION: return "Access denied";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "File exists";
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY: return "Invalid file name";
        case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "Disk full";
        default: break;
        }
    }
#endif
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return "Folder does not exist";
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
        ec == std::errc::read_only_file_system)
        return "Access denied";
    if (ec == std::errc::file_exists)
        return "File exists";
    if (ec == std::errc::is_a_directory)
        return "Destination is a folder";
    if (ec == std::errc::filename_too_long)
        return "File name too long";
    if (ec == std::errc::no_space_on_device)
        return "Disk full";
    // Both branches set not_supported when a path does not reach a regular or disk file.
    if (ec == std::errc::not_supported)
        return "Not a file on a disk (a device)";
    // Null tells the caller to show the code's own message instead.
    return nullptr;
}

} // namespace kestravel::plugins
