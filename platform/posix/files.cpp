// File handles: open dispositions, append-only writes under one lock, own read offsets, fsync, cut-back, identity.
#include "platform/posix/kernel_internal.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the program file-handle calls on top of POSIX descriptors, keeping each file as a
// FileObject that is registered as a kernel object and reached through KernelRef. CreateFile maps
// the drive path and falls back to a file whose name matches except for letter case. It opens
// writable files with O_APPEND, so WriteFile always adds at the end under writeLock. ReadFile and
// SetFilePointer move a separate readOffset under readLock and read with pread through a 64 KiB
// read-ahead buffer, which a seek or SetEndOfFileAt clears. Port handles are passed to the
// serial-port calls, and FlushFileBuffers syncs through SyncDescriptor, which test hooks can slow
// down or make fail.
struct FileObject : KernelObject {
    FileObject() : KernelObject(KernelKind::File) {}
    // -1 means no descriptor; ReleaseResources closes it and resets it, so a second release does
    // nothing.
    int fd = -1;
    std::string path;
    std::mutex writeLock;  // one writer at a time: every write appends whole
    std::mutex readLock;   // the read offset and the read buffer
    // Position used by reads and seeks only; writes ignore it because writable descriptors append.
    int64_t readOffset = 0;
    std::vector<char> buffer;  // bytes [bufStart, bufStart + buffer.size()) of the file
    // File offset of buffer[0]; an empty buffer covers the range [bufStart, bufStart), so it
    // serves no offset.
    int64_t bufStart = 0;

    void ReleaseResources() override {
        if (fd >= 0) close(fd);
        fd = -1;
        // Swapping with an empty vector frees the capacity, which clear() would keep.
        std::vector<char>().swap(buffer);
    }
};

// Size of each read-ahead fill, and the threshold at which a read bypasses the buffer.
constexpr size_t kReadChunk = 64 * 1024;

// The entry of `path`'s folder whose name equals the last part of `path`, letter case ignored ("" if none).
std::string FindIgnoringCase(const std::string &path, bool wantDirectory, bool anyKind) {
    // "a/b/C.txt" splits into folder "a/b" and name "C.txt", "/x" into "/" and "x", and a bare "x"
    // into "."; a trailing slash leaves an empty name and yields "".
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return std::string();
    DIR *d = opendir(dir.c_str());
    if (!d) return std::string();
    std::string found;
    // The first match in readdir order wins, so which of several case variants is chosen depends
    // on the folder's order.
    while (struct dirent *e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        std::string candidate = (dir == "/" ? std::string("/") : dir + "/") + e->d_name;
        struct stat st;
        // stat follows links, so dangling links and entries removed meanwhile are skipped.
        if (stat(candidate.c_str(), &st) != 0) continue;
        // With anyKind false, the entry must be a folder exactly when wantDirectory is true.
        if (!anyKind && S_ISDIR(st.st_mode) != wantDirectory) continue;
        found = candidate;
        break;
    }
    closedir(d);
    return found;
}

bool FolderOfExists(const std::string &path) {
    size_t slash = path.rfind('/');
    // A bare name lives in the current folder, which is taken to exist.
    if (slash == std::string::npos) return true;
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT is "file not found" when the folder exists, else "path not found".
DWORD MissingError(const std::string &path) {
    return FolderOfExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace

HANDLE CreateFile(const wchar_t *path, DWORD access, DWORD, void *, DWORD disposition, DWORD, HANDLE) {
    std::string narrow = WideToUtf8(path);
    // COM port names go to the serial code before any drive mapping.
    if (ParseComPortName(narrow.c_str()) > 0) return OpenSerialPort(path);
    std::string p = MapDrivePath(narrow.c_str());
    // An empty mapping means the path cannot be placed under a drive, so it is reported as path
    // not found.
    if (p.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool wantRead = (access & GENERIC_READ) != 0;
    bool wantWrite = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC;
    // O_APPEND puts every write at the end whatever SetFilePointer did; reads keep their own
    // offset through pread.
    if (wantWrite) flags |= (wantRead ? O_RDWR : O_WRONLY) | O_APPEND;
    else flags |= O_RDONLY;

    struct stat st;
    // stat runs before open so the code knows whether the file existed (for ERROR_ALREADY_EXISTS)
    // and can refuse folders.
    bool existed = stat(p.c_str(), &st) == 0;
    // A file whose name differs only in letter case is the same file to the program's users.
    if (!existed && errno == ENOENT) {
        std::string other = FindIgnoringCase(p, false, false);
        if (!other.empty()) {
            p = other;
            // If no case variant exists, p keeps the caller's spelling, so a created file gets
            // that name.
            existed = stat(p.c_str(), &st) == 0;
        }
    }
    if (existed && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    switch (disposition) {
    // O_EXCL makes the open fail with EEXIST when the file is already there.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        // POSIX leaves O_TRUNC with O_RDONLY undefined, so a read-only CREATE_ALWAYS is opened
        // read-write.
        if (!wantWrite) flags = (flags & ~O_ACCMODE) | O_RDWR;
        break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    // New files get mode 0644, reduced by the umask.
    int fd = open(p.c_str(), flags, 0644);
    if (fd < 0) {
        int err = errno;
        // open's ENOENT is split by MissingError into file not found or path not found.
        SetLastError(err == ENOENT ? MissingError(p) : ErrnoToError(err));
        return INVALID_HANDLE_VALUE;
    }
    // Checked again on the descriptor because the path may have turned into a folder after the
    // first stat.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto *obj = new FileObject;
    obj->fd = fd;
    obj->path = p;
    // Callers read GetLastError after success: ERROR_ALREADY_EXISTS tells CREATE_ALWAYS and
    // OPEN_ALWAYS that the file was already there.
    SetLastError((existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                           : ERROR_SUCCESS);
    return RegisterKernelObject(obj);
}

BOOL ReadFile(HANDLE h, void *buf, DWORD len, DWORD *read, void *) {
    if (read) *read = 0;
    KernelKind kind;
    if (KernelHandleKind(h, &kind) && kind == KernelKind::Port) return PortReadFile(h, buf, len, read);
    KernelRef ref(h, KernelKind::File);
    if (!ref) {
        // A closed handle (a port's among them) fails at once; a parked caller waits at its own gate.
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FileObject *f = ref.as<FileObject>();
    // Serializes readers of this handle and guards readOffset, buffer and bufStart against seeks
    // and cut-backs.
    std::lock_guard<std::mutex> g(f->readLock);
    char *out = static_cast<char *>(buf);
    DWORD got = 0;
    while (got < len) {
        int64_t off = f->readOffset;
        int64_t bufEnd = f->bufStart + (int64_t)f->buffer.size();
        // Served from the buffer: with bufStart 0, 65536 bytes buffered, readOffset 65000 and len
        // 1000, it copies 536 bytes and loops to refill at 65536.
        if (off >= f->bufStart && off < bufEnd) {
            size_t n = (size_t)std::min<int64_t>(bufEnd - off, (int64_t)(len - got));
            memcpy(out + got, f->buffer.data() + (off - f->bufStart), n);
            got += (DWORD)n;
            f->readOffset += (int64_t)n;
            continue;
        }
        // The buffer is left as it was, since bytes read directly never pass through it.
        if (len - got >= kReadChunk) {  // large reads go straight to the caller's buffer
            ssize_t n = pread(f->fd, out + got, len - got, off);
            if (n < 0) {
                if (errno == EINTR) continue;
                SetLastError(ErrnoToError(errno));
                if (read) *read = got;
                return FALSE;
            }
            // End of file: TRUE with fewer than len bytes, or with 0.
            if (n == 0) break;
            got += (DWORD)n;
            f->readOffset += n;
            continue;
        }
        f->buffer.resize(kReadChunk);
        ssize_t n = pread(f->fd, f->buffer.data(), kReadChunk, off);
        if (n < 0) {
            int err = errno;
            // The buffer was resized before pread with the old bufStart, so it must be emptied or
            // its unfilled bytes would be served as file data.
            f->buffer.clear();
            if (err == EINTR) continue;
            SetLastError(ErrnoToError(err));
            if (read) *read = got;
            return FALSE;
        }
        // A short read near the end keeps only the bytes read; the next pass copies them, and a
        // refill returning 0 ends the loop.
        f->buffer.resize((size_t)n);
        f->bufStart = off;
        if (n == 0) break;
    }
    if (read) *read = got;
    return TRUE;
}

BOOL WriteFile(HANDLE h, const void *buf, DWORD len, DWORD *written, void *) {
    if (written) *written = 0;
    KernelKind kind;
    if (KernelHandleKind(h, &kind) && kind == KernelKind::Port) return PortWriteFile(h, buf, len, written);
    KernelRef ref(h, KernelKind::File);
    if (!ref) return FALSE;
    FileObject *f = ref.as<FileObject>();
    // Write calls on the same handle run one at a time, so one call's bytes are not interleaved
    // with another's.
    std::lock_guard<std::mutex> g(f->writeLock);
    const char *in = static_cast<const char *>(buf);
    DWORD done = 0;
    while (done < len) {
        // A partial write continues from where it stopped until all len bytes are in.
        ssize_t n = write(f->fd, in + done, len - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrnoToError(errno));
            if (written) *written = done;
            return FALSE;
        }
        if (n == 0) {
            // A write that makes no progress is reported as disk full rather than retried forever.
            SetLastError(ERROR_DISK_FULL);
            if (written) *written = done;
            return FALSE;
        }
        done += (DWORD)n;
    }
    if (written) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, int32_t distance, int32_t *high, DWORD method) {
    KernelRef ref(h, KernelKind::File);
    if (!ref) return INVALID_SET_FILE_POINTER;
    FileObject *f = ref.as<FileObject>();
    // With high, the move is high:distance as 64 bits (high 1 and distance 0 give 0x100000000);
    // without it, distance is sign-extended.
    int64_t move = high ? (int64_t)(((uint64_t)(uint32_t)*high << 32) | (uint32_t)distance) : (int64_t)distance;
    std::lock_guard<std::mutex> g(f->readLock);
    int64_t base;
    switch (method) {
    case FILE_BEGIN: base = 0; break;
    // Relative to the read offset, because writes have no position of their own.
    case FILE_CURRENT: base = f->readOffset; break;
    case FILE_END: {
        struct stat st;
        if (fstat(f->fd, &st) != 0) {
            SetLastError(ErrnoToError(errno));
            return INVALID_SET_FILE_POINTER;
        }
        // The current size, including bytes appended through any handle.
        base = st.st_size;
        break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_SET_FILE_POINTER;
    }
    // Targets past the end are allowed; reads there return 0 bytes.
    int64_t target = base + move;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    f->readOffset = target;
    f->buffer.clear();  // a rewind reads the file afresh (another handle may have replaced it)
    if (high) *high = (int32_t)(target >> 32);
    // Success clears the last error, so a low word equal to INVALID_SET_FILE_POINTER can be told
    // apart from a failure.
    SetLastError(ERROR_SUCCESS);
    // Target 0x100000010 returns 0x10, with *high set to 1.
    return (DWORD)(target & 0xFFFFFFFFu);
}

BOOL SetFilePointerEx(HANDLE h, int64_t distance, int64_t *newOffset, DWORD method) {
    int32_t high = (int32_t)((uint64_t)distance >> 32);
    // The high half goes in through &high, so the whole 64-bit distance is applied.
    DWORD low = SetFilePointer(h, (int32_t)(uint32_t)((uint64_t)distance & 0xFFFFFFFFu), &high, method);
    // The low word alone cannot signal failure; the last error decides.
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return FALSE;
    if (newOffset) *newOffset = (int64_t)(((uint64_t)(uint32_t)high << 32) | low);
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE h, int64_t *size) {
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    // As in SetFilePointerEx, INVALID_FILE_SIZE may be a real low word, so the last error decides.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return FALSE;
    if (size) *size = (int64_t)(((uint64_t)high << 32) | low);
    return TRUE;
}

DWORD GetFileSize(HANDLE h, DWORD *high) {
    KernelRef ref(h, KernelKind::File);
    if (!ref) return INVALID_FILE_SIZE;
    struct stat st;
    if (fstat(ref.as<FileObject>()->fd, &st) != 0) {
        SetLastError(ErrnoToError(errno));
        return INVALID_FILE_SIZE;
    }
    if (high) *high = (DWORD)((uint64_t)st.st_size >> 32);
    SetLastError(ERROR_SUCCESS);
    // The size comes from fstat, so it includes appends made through other handles.
    return (DWORD)((uint64_t)st.st_size & 0xFFFFFFFFu);
}

// While nonzero, every fsync of a file fails with this errno (EIO when the hook is given true).
static std::atomic<int> g_nFailFileSyncsWith{0};

// true forces EIO and false restores real syncs; the other hook accepts any errno, with 0
// restoring real syncs.
void PlatformFailFileSyncs(bool fail) { g_nFailFileSyncsWith = fail ? EIO : 0; }
void PlatformFailFileSyncsWith(int err) { g_nFailFileSyncsWith = err; }

// Called by every sync of a file before the disk is synced (a test makes a sync slow there).
static std::mutex g_syncHookLock;
static std::function<void()> g_syncHook;
// Lets RunFileSyncHook skip the lock when no hook is set.
static std::atomic<bool> g_bHaveSyncHook{false};

void PlatformSetFileSyncHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> g(g_syncHookLock);
    g_syncHook = std::move(hook);
    // An empty function clears the hook.
    g_bHaveSyncHook = (bool)g_syncHook;
}

// The hook is copied under the lock and run outside it, so a slow hook does not block other syncs
// or setting a new hook; a hook replaced meanwhile may still run once.
static void RunFileSyncHook()
{
    if (!g_bHaveSyncHook) return;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(g_syncHookLock);
        hook = g_syncHook;
    }
    if (hook) hook();
}

// Returns 0 on success, otherwise an errno value.
int SyncDescriptor(int fd) {
    int err = 0;
    // A forced error skips fsync but still passes the device check below.
    if (int forced = g_nFailFileSyncsWith.load()) {
        err = forced;
    } else {
        // EINTR is retried; any other failure stops with its errno.
        while (fsync(fd) != 0) {
            err = errno;
            if (err != EINTR) break;
            err = 0;
        }
    }
    if (err == EINVAL || err == EROFS) {
        // A device, pipe or socket keeps nothing to sync. A file or folder does: a file system gone read-only
        // after an I/O error (or one that cannot sync) has not kept what was written.
        struct stat st;
        // If fstat fails, or the descriptor is a file or folder, the error stands.
        if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return 0;
    }
    return err;
}

BOOL FlushFileBuffers(HANDLE h) {
    KernelKind kind;
    if (KernelHandleKind(h, &kind) && kind == KernelKind::Port) return PortFlushFileBuffers(h);
    KernelRef ref(h, KernelKind::File);
    if (!ref) return FALSE;
    // Not under the write lock: writers go on while the disk takes what they wrote before (the reference keeps the
    // descriptor open meanwhile).
    RunFileSyncHook();
    // The reference keeps the descriptor open even if the handle is closed during the sync.
    int err = SyncDescriptor(ref.as<FileObject>()->fd);
    if (err == 0) return TRUE;
    SetLastError(ErrnoToError(err));
    return FALSE;
}

DWORD GetFileType(HANDLE h) {
    KernelKind kind;
    if (KernelHandleKind(h, &kind) && kind == KernelKind::Port) return FILE_TYPE_CHAR;
    KernelRef ref(h, KernelKind::File);
    struct stat st;
    // An invalid handle or a failed fstat gives FILE_TYPE_UNKNOWN.
    if (!ref || fstat(ref.as<FileObject>()->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
    if (S_ISREG(st.st_mode)) return FILE_TYPE_DISK;
    // Devices, and anything else that is not a FIFO or socket, count as character files.
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? FILE_TYPE_PIPE : FILE_TYPE_CHAR;
}

BOOL SetEndOfFileAt(HANDLE h, int64_t size) {
    KernelRef ref(h, KernelKind::File);
    if (!ref) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    FileObject *f = ref.as<FileObject>();
    // Holding writeLock keeps appends out between the size check and the cut.
    std::lock_guard<std::mutex> g(f->writeLock);
    struct stat st;
    // The file can only be cut back: size 100 on an 80-byte file is refused, and size 80 leaves it
    // as is.
    if (size < 0 || fstat(f->fd, &st) != 0 || size > (int64_t)st.st_size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // readOffset is left alone; if it is now past the end, reads return 0 bytes.
    while (ftruncate(f->fd, (off_t)size) != 0) {
        if (errno == EINTR) continue;
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    {
        // Bytes read ahead past the new end are gone.
        std::lock_guard<std::mutex> r(f->readLock);
        f->buffer.clear();
    }
    return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE h, BY_HANDLE_FILE_INFORMATION *info) {
    KernelRef ref(h, KernelKind::File);
    if (!ref || !info) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    struct stat st;
    if (fstat(ref.as<FileObject>()->fd, &st) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    const uint64_t dev = (uint64_t)st.st_dev, ino = (uint64_t)st.st_ino, size = (uint64_t)st.st_size;
    // The device number is folded to 32 bits by xoring its halves, so two devices can share a
    // serial.
    info->dwVolumeSerialNumber = (DWORD)(dev ^ (dev >> 32));
    info->nFileSizeHigh = (DWORD)(size >> 32);
    info->nFileSizeLow = (DWORD)(size & 0xFFFFFFFFu);
    info->nNumberOfLinks = (DWORD)st.st_nlink;
    // Together with the volume serial, the inode identifies the file; fields not set here keep the
    // caller's values.
    info->nFileIndexHigh = (DWORD)(ino >> 32);
    info->nFileIndexLow = (DWORD)(ino & 0xFFFFFFFFu);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

DWORD GetFinalPathNameByHandle(HANDLE h, wchar_t *drivePath, DWORD len) {
    KernelRef ref(h, KernelKind::File);
    if (!ref || !drivePath || len == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int fd = ref.as<FileObject>()->fd;
    struct stat st;
    // A link count of 0 means the file was deleted, so it has no name to give.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    char link[64], target[4096];
    // Uses the Linux /proc/self/fd link; readlink does not add a null, so n gives the length.
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    // A link target that does not start with '/' is not a path in the tree.
    if (n <= 0 || target[0] != '/') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::string path(target, (size_t)n);
    // The name must lead back to this file: a descriptor whose file system was taken away (a card pulled, its mount
    // gone) names the file relative to that file system, a path that is not the file's.
    struct stat at;
    if (stat(path.c_str(), &at) != 0 || at.st_dev != st.st_dev || at.st_ino != st.st_ino) {
        SetLastError(ERROR_NOT_READY);
        return 0;
    }
    // Under the root folder, <root>/X/rest is the drive path X:\rest.
    std::string root = PlatformRootFolder();
    char rootReal[4096];
    // Resolving the root's links lets it match the resolved path from readlink; if realpath fails,
    // root is used as given.
    if (realpath(root.c_str(), rootReal)) root = rootReal;
    std::string out = path;
    // With root "/data", "/data/c/logs/a.txt" becomes "c:\logs\a.txt"; paths outside the root come
    // back as POSIX paths unchanged.
    if (path.size() > root.size() + 2 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/' &&
        isalpha((unsigned char)path[root.size() + 1]) && path[root.size() + 2] == '/') {
        out = std::string(1, path[root.size() + 1]) + ":" + path.substr(root.size() + 2);
        for (char &c : out)
            if (c == '/') c = '\\';
    }
    const std::wstring wide = Utf8ToWide(out);
    // len must hold the name plus its terminating null; the return value excludes the null.
    if (wide.size() + 1 > len) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    wcscpy(drivePath, wide.c_str());
    SetLastError(ERROR_SUCCESS);
    return (DWORD)wide.size();
}

BOOL DeleteFile(const wchar_t *path) {
    std::string p = MapDrivePath(path);
    // The exact name is tried first; only ENOENT falls back to a case-insensitive match.
    if (unlink(p.c_str()) == 0) return TRUE;
    int err = errno;
    if (err == ENOENT) {
        std::string other = FindIgnoringCase(p, false, false);
        if (!other.empty() && unlink(other.c_str()) == 0) return TRUE;
        SetLastError(MissingError(p));
        return FALSE;
    }
    // EISDIR from unlink means a folder, which is reported as access denied.
    SetLastError(err == EISDIR ? ERROR_ACCESS_DENIED : ErrnoToError(err));
    return FALSE;
}

BOOL CreateDirectory(const wchar_t *path, void *) {
    // Trailing slashes are removed below, keeping a lone "/".
    std::string p = MapDrivePath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (mkdir(p.c_str(), 0755) == 0) return TRUE;
    int err = errno;
    // Anything already at the path gives ERROR_ALREADY_EXISTS; a missing parent gives path not
    // found.
    SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : err == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToError(err));
    return FALSE;
}

// Lists names of regular files in readdir order; stat follows links, so links to files are listed,
// and "." and ".." drop out as folders. On any error the list is empty.
std::vector<std::wstring> FolderFileNames(const wchar_t *drivePath) {
    std::vector<std::wstring> names;
    std::string dir = MapDrivePath(drivePath);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty()) return names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent *e = readdir(d)) {
        struct stat st;
        if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(Utf8ToWide(e->d_name));
    }
    closedir(d);
    return names;
}

BOOL FileExistsIgnoreCase(const wchar_t *path) {
    std::string p = MapDrivePath(path);
    if (p.empty()) return FALSE;
    struct stat st;
    if (stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return TRUE;
    // The exact name is tried first, then a file whose name differs only in case; folders never
    // count.
    return FindIgnoringCase(p, false, false).empty() ? FALSE : TRUE;
}
