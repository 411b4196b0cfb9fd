// Platform files, drive paths, tick count and text-to-number conversion.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Fixture that gives each test its own root under /tmp. Drive paths such as
// "C:\ProgramData\Ulvane\x" then land in that root, and stdio or POSIX calls can check the bytes
// behind the platform layer's back.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the array must be writable and the name unique
        // per test run.
        char tmpl[] = "/tmp/ulvane-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // Points the platform at the fresh root before any drive path is mapped;
        // PlatformRootFolder reads this variable first.
        setenv("ULVANE_ROOT", root_.c_str(), 1);
        // Creates the folders the tests write into; the EnsureRootFoldersCreatesTheProgramFolder
        // test checks that C/ProgramData/Ulvane exists afterwards.
        EnsureRootFolders();
    }
    void TearDown() override {
        // Leaves the root first, since a test may have made a folder inside it the current
        // directory.
        chdir("/");
        // The root comes from mkdtemp and holds no quote, so single quotes are enough to keep the
        // shell from splitting it.
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // Reads a file through stdio, bypassing the platform handles, so tests see what actually
    // reached the file; a missing file gives an empty string.
    static std::string ReadWhole(const std::string &path) {
        std::string out;
        FILE *f = fopen(path.c_str(), "rb");
        if (!f) return out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        fclose(f);
        return out;
    }
    static HANDLE Open(const wchar_t *path, DWORD access, DWORD disposition) {
        // Every handle shares reading only, with no security attributes, no flags and no template,
        // so tests differ only in access and disposition.
        return CreateFile(path, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    }
    std::string root_;
};

TEST_F(PlatformFiles, DrivePathsMapUnderTheRoot) {
    struct Case { const char *drive; std::string expected; };
    // Drive letters map to an upper-case folder under the root, and both separators and doubled
    // slashes collapse to single '/'. Plain POSIX paths pass through unchanged. A COM port maps to
    // the tty one below its number: COM12 is /dev/ttyS11, also when written as "\\.\COM10".
    const std::vector<Case> cases = {
        {"C:\\ProgramData\\Ulvane\\Temp\\", root_ + "/C/ProgramData/Ulvane/Temp/"},
        {"C:\\foo\\bar.txt", root_ + "/C/foo/bar.txt"},
        {"d:\\Survey\\LINE1.R61", root_ + "/D/Survey/LINE1.R61"},
        {"C:/mixed\\seps//x.txt", root_ + "/C/mixed/seps/x.txt"},
        {"/var/tmp/plain.txt", "/var/tmp/plain.txt"},
        {"COM12", "/dev/ttyS11"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
    };
    for (const Case &c : cases) EXPECT_EQ(MapDrivePath(c.drive), c.expected) << c.drive;
    // The wide-character overload maps the same way as the narrow one.
    EXPECT_EQ(MapDrivePath(L"C:\\ProgramData\\Ulvane\\Data.txt"), root_ + "/C/ProgramData/Ulvane/Data.txt");
    EXPECT_EQ(PlatformRootFolder(), root_);
}

TEST_F(PlatformFiles, RootFolderFallsBackToTheUsersDataFolder) {
    std::string saved = root_;
    unsetenv("ULVANE_ROOT");
    // With no ULVANE_ROOT, XDG_DATA_HOME plus "/ulvane-root" is used; without that either, HOME
    // plus ".local/share/ulvane-root".
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(PlatformRootFolder(), "/srv/data/ulvane-root");
    unsetenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    if (home && *home) {
        EXPECT_EQ(PlatformRootFolder(), std::string(home) + "/.local/share/ulvane-root");
    }
    // Puts back the variable SetUp set, so the rest of the test run maps under the fixture root
    // again.
    setenv("ULVANE_ROOT", saved.c_str(), 1);
}

TEST_F(PlatformFiles, EnsureRootFoldersCreatesTheProgramFolder) {
    struct stat st;
    ASSERT_EQ(stat((root_ + "/C/ProgramData/Ulvane").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Offsets and sizes beyond 2 and 4 GB (a sparse file): seeks and reads land where asked, the size is whole.
TEST_F(PlatformFiles, SeeksAndSizesBeyondFourGigabytes) {
    const std::string posix = root_ + "/C/ProgramData/Ulvane/big.dat";
    // 5 << 30 is 5368709120; adding 27 gives 5368709147, past both the signed and the unsigned
    // 32-bit range. Writing at such offsets creates a sparse file without writing gigabytes.
    const int64_t at = ((int64_t)5 << 30) + 27;  // 5 GB and a bit
    int fd = open(posix.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail", 4, at), 4);
    // 3 << 30 is 3221225472: above 2 GB but below 4 GB, where a signed 32-bit offset would already
    // go negative.
    ASSERT_EQ(pwrite(fd, "mid", 3, ((int64_t)3 << 30)), 3);
    close(fd);
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\big.dat", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    int64_t size = 0;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size, at + 4);
    // The size is 5368709151; its low 32 bits are 1073741855 and the high part is 1, which
    // GetFileSize splits as asked here.
    DWORD high = 0;
    EXPECT_EQ(GetFileSize(h, &high), (DWORD)((at + 4) & 0xFFFFFFFF));
    EXPECT_EQ(high, 1u);
    // Each case seeks by distance from method, expects the resulting absolute offset, and reads
    // the bytes planted there.
    struct {
        int64_t distance;
        DWORD method;
        int64_t offset;
        const char *bytes;
    } cases[] = {{at, FILE_BEGIN, at, "tail"},
                 {(int64_t)3 << 30, FILE_BEGIN, (int64_t)3 << 30, "mid"},
                 {at - ((int64_t)3 << 30) - 3, FILE_CURRENT, at, "tail"},
                 {-4, FILE_END, at, "tail"}};
    // The cases run in order and depend on it: FILE_CURRENT starts just after "mid", at (3 << 30)
    // + 3, so that distance lands at at. FILE_END with -4 from size at + 4 also lands at at.
    for (auto &c : cases) {
        int64_t offset = -1;
        ASSERT_TRUE(SetFilePointerEx(h, c.distance, &offset, c.method)) << c.distance;
        EXPECT_EQ(offset, c.offset) << c.distance;
        char buf[8] = {0};
        DWORD got = 0;
        ASSERT_TRUE(ReadFile(h, buf, (DWORD)strlen(c.bytes), &got, nullptr));
        EXPECT_EQ(std::string(buf, got), c.bytes) << c.distance;
    }
    // From the end, -size - 1 would land at -1; a negative position is refused.
    EXPECT_FALSE(SetFilePointerEx(h, -size - 1, nullptr, FILE_END));
    CloseHandle(h);
}

TEST_F(PlatformFiles, DispositionsAndErrorCodes) {
    const wchar_t *path = L"C:\\ProgramData\\Ulvane\\disp.txt";
    // Missing file in an existing folder, missing folder.
    EXPECT_EQ(Open(path, GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // A missing file in an existing folder and a missing folder give different codes, for reading
    // and for creating alike.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Open(L"C:\\NoSuchFolder\\x.txt", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Open(L"C:\\NoSuchFolder\\x.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    HANDLE h = Open(path, GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
    EXPECT_EQ(n, 5u);
    ASSERT_TRUE(CloseHandle(h));

    // CREATE_NEW on an existing name fails instead of truncating it.
    EXPECT_EQ(Open(path, GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);

    h = Open(path, GENERIC_WRITE, OPEN_ALWAYS);  // existing: kept, appended to
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS and CREATE_ALWAYS both succeed on an existing file but still set
    // ERROR_ALREADY_EXISTS, so callers can tell new from old.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadWhole(root_ + "/C/ProgramData/Ulvane/disp.txt"), "hello!");

    h = Open(path, GENERIC_WRITE, CREATE_ALWAYS);  // existing: emptied
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // CREATE_ALWAYS truncates the existing five bytes (the "hello!" above now six) to zero.
    EXPECT_EQ(GetFileSize(h, nullptr), 0u);
    CloseHandle(h);

    // A folder is no file.
    EXPECT_EQ(Open(L"C:\\ProgramData\\Ulvane", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    // Opening a folder as a file fails with access denied, not with file not found.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);

    EXPECT_TRUE(DeleteFile(path));
    // Deleting the same name a second time fails, with the same code as opening a missing file.
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(CreateDirectory(L"C:\\ProgramData\\Ulvane\\Temp", nullptr));
    // A trailing backslash names the same folder, so creating it again reports it exists.
    EXPECT_FALSE(CreateDirectory(L"C:\\ProgramData\\Ulvane\\Temp\\", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectory(L"C:\\Missing\\Deeper", nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST_F(PlatformFiles, ExistenceAndOpeningIgnoreLetterCase) {
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\Line07.TXT", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    WriteFile(h, "abc", 3, nullptr, nullptr);
    CloseHandle(h);

    // Name lookups compare letters without case on every part of the path, including the drive
    // letter, but only regular files count.
    EXPECT_TRUE(FileExistsIgnoreCase(L"C:\\ProgramData\\Ulvane\\Line07.TXT"));
    EXPECT_TRUE(FileExistsIgnoreCase(L"C:\\ProgramData\\Ulvane\\line07.txt"));
    EXPECT_TRUE(FileExistsIgnoreCase(L"c:\\ProgramData\\Ulvane\\LINE07.txt"));
    EXPECT_FALSE(FileExistsIgnoreCase(L"C:\\ProgramData\\Ulvane\\line08.txt"));
    EXPECT_FALSE(FileExistsIgnoreCase(L"C:\\ProgramData\\Ulvane"));  // a folder, not a file

    // Opening with different case finds the stored file rather than failing.
    h = Open(L"C:\\ProgramData\\Ulvane\\LINE07.txt", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[8] = {};
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "abc");
    CloseHandle(h);
    // A name that differs only in case names the same file when creating, too.
    EXPECT_EQ(Open(L"C:\\ProgramData\\Ulvane\\line07.txt", GENERIC_WRITE, CREATE_NEW), INVALID_HANDLE_VALUE);
    // CREATE_NEW also sees the differently cased name as taken.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    h = Open(L"C:\\ProgramData\\Ulvane\\LINE07.TXT", GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    WriteFile(h, "d", 1, nullptr, nullptr);
    CloseHandle(h);
    // The OPEN_ALWAYS write went to the existing Line07.TXT on disk; no second file with the other
    // case was made.
    EXPECT_EQ(ReadWhole(root_ + "/C/ProgramData/Ulvane/Line07.TXT"), "abcd");
    // A new name keeps its letters as given.
    h = Open(L"C:\\ProgramData\\Ulvane\\NewName.Txt", GENERIC_WRITE, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct stat st;
    // stat is case-sensitive, so this proves the new file keeps its name exactly as given.
    EXPECT_EQ(stat((root_ + "/C/ProgramData/Ulvane/NewName.Txt").c_str(), &st), 0);
}

TEST_F(PlatformFiles, WritesAppendWholeFromTwoThreadsWhileAThirdRewindsAndReads) {
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\shared.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Each record is one tag letter, 13 zero-padded digits and "\r\n": 1 + 13 + 2 = 16 bytes.
    constexpr int kRecords = 2000;
    constexpr int kLen = 16;
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    // Two writers share one handle while a reader moves that handle's offset. Every write must
    // still land whole at the end, never at the reader's position.
    auto writer = [&](char tag) {
        for (int i = 0; i < kRecords; ++i) {
            char rec[kLen + 1];
            // snprintf needs room for the terminating NUL, so the buffer is kLen + 1; only kLen
            // bytes are written to the file.
            snprintf(rec, sizeof rec, "%c%013d\r\n", tag, i);
            DWORD n = 0;
            if (!WriteFile(h, rec, kLen, &n, nullptr) || n != (DWORD)kLen) failures++;
        }
    };
    std::atomic<long> scans{0};
    // The reader keeps rewinding to 0 and reading to the end, where a read of 0 bytes ends the
    // scan, until the writers finish. Any failed seek or read is counted.
    std::thread reader([&] {
        std::vector<char> buf(4096);
        while (writing.load()) {
            if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) != 0) failures++;
            DWORD n = 0;
            do {
                if (!ReadFile(h, buf.data(), (DWORD)buf.size(), &n, nullptr)) failures++;
            } while (n > 0);
            scans++;
        }
    });
    std::thread a(writer, 'A'), b(writer, 'B');
    a.join();
    b.join();
    // Stopping the reader only after both writers joined guarantees it ran while writes were going
    // on.
    writing = false;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(scans.load(), 0);
    // 2 * 2000 * 16 = 64000 bytes: no write was lost or merged.
    EXPECT_EQ(GetFileSize(h, nullptr), (DWORD)(2 * kRecords * kLen));
    CloseHandle(h);

    std::string all = ReadWhole(root_ + "/C/ProgramData/Ulvane/shared.txt");
    ASSERT_EQ(all.size(), (size_t)(2 * kRecords * kLen));
    int next[2] = {0, 0};
    // Walks the file in 16-byte steps. A record that starts or ends wrong was interleaved with the
    // other thread's bytes.
    for (size_t off = 0; off < all.size(); off += kLen) {
        std::string rec = all.substr(off, kLen);
        ASSERT_TRUE(rec[0] == 'A' || rec[0] == 'B') << "torn record at " << off;
        ASSERT_EQ(rec.substr(14), "\r\n") << "torn record at " << off;
        int which = rec[0] == 'A' ? 0 : 1;
        // atoi skips the tag, reads the zero-padded digits and stops at '\r'. Each writer's
        // numbers must appear 0, 1, 2 … in order, whatever the interleaving with the other tag.
        EXPECT_EQ(atoi(rec.c_str() + 1), next[which]) << "lost or reordered record at " << off;
        next[which]++;
    }
    // Both counters reaching 2000 also shows that no record was duplicated.
    EXPECT_EQ(next[0], kRecords);
    EXPECT_EQ(next[1], kRecords);
}

// Reads use the handle's own offset, while every write goes to the current end of the file.
TEST_F(PlatformFiles, ReadOffsetIsTheHandlesOwnAndWritesStillAppend) {
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\offset.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n;
    WriteFile(h, "0123456789", 10, &n, nullptr);
    // After the 10-byte write, seeking to 4 and reading 3 gives "456" and leaves the read offset
    // at 7.
    EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
    char buf[4] = {};
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "456");
    // A write after a rewind lands at the end, not at the read offset.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    // The file is now "0123456789AB", 12 bytes, although the offset was 0 when writing.
    WriteFile(h, "AB", 2, &n, nullptr);
    // Seeking 3 back from the end of 12 bytes gives 9, so the read gets "9AB" and leaves the
    // offset at 12.
    EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 9u);
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "9AB");
    // 12 - 1 = 11; moving a further 20 back would reach -9, which fails with ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 11u);
    EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    // Reading at the end gives 0 bytes; bytes appended later are read on.
    SetFilePointer(h, 0, nullptr, FILE_END);
    // At the end, a read succeeds with 0 bytes, which is how callers detect end of file.
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(n, 0u);
    WriteFile(h, "xy", 2, &n, nullptr);
    // The offset stayed at 12, so the read picks up the two bytes appended since.
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "xy");
    EXPECT_EQ(ReadWhole(root_ + "/C/ProgramData/Ulvane/offset.txt"), "0123456789ABxy");
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    // Once closed, the handle is refused by every call, which sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_FALSE(WriteFile(h, "z", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// /dev/full fails every write with "no space", which the platform reports as ERROR_DISK_FULL.
TEST_F(PlatformFiles, WriteToAFullDeviceFails) {
    HANDLE h = Open(L"/dev/full", GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // n is preset to a nonzero value to show that a failed write still sets the count to 0.
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(h, "data", 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DISK_FULL);
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
}

// A sync that fails is a failed write for a file (and for the folder that holds a rename), whatever the kernel
// answers; a device or pipe that keeps nothing to sync ("invalid argument", "read-only file system") still succeeds.
struct SyncCase {
    // Case name, used as the test suffix and printed by PrintTo.
    const char *what;
    const char *kind;  // "file", "null" (/dev/null), "fifo"
    // Value handed to PlatformFailFileSyncsWith for the duration of the flush.
    int err;           // what every sync answers (0: the kernel's own answer)
    // Whether FlushFileBuffers is expected to report success.
    bool synced;
};
// Lets googletest print a failing parameter as its name rather than as raw struct bytes.
void PrintTo(const SyncCase &c, std::ostream *os) { *os << c.what; }

class PlatformFileSync : public PlatformFiles, public ::testing::WithParamInterface<SyncCase> {
protected:
    // Switches the injected sync answer off before the base removes the root, even when an ASSERT
    // ended the test early. Otherwise the next test would inherit a failing sync.
    void TearDown() override {
        PlatformFailFileSyncsWith(0);
        PlatformFiles::TearDown();
    }
};

TEST_P(PlatformFileSync, FailedSyncOfAFileIsAFailure) {
    const SyncCase &c = GetParam();
    const std::string kind = c.kind;
    // Only the "null" kind opens /dev/null; "file" and "fifo" both use sync.dat in the program
    // folder, and the fifo kind first creates a named pipe there.
    std::string path = kind == "null" ? "/dev/null" : root_ + "/C/ProgramData/Ulvane/sync.dat";
    if (kind == "fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    std::wstring wide(path.begin(), path.end());
    HANDLE h = Open(wide.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    // The pipe is not written to; its flush is checked with nothing written.
    if (kind != "fifo") {
        ASSERT_TRUE(WriteFile(h, "data\n", 5, &n, nullptr));
    }
    // The injected answer applies only around the flush and is reset right after, so CloseHandle
    // runs with real syncs.
    PlatformFailFileSyncsWith(c.err);
    EXPECT_EQ(FlushFileBuffers(h) != FALSE, c.synced);
    PlatformFailFileSyncsWith(0);
    CloseHandle(h);
}

// For a regular file, every injected error fails the flush. /dev/null still succeeds under EINVAL
// and EROFS but fails under EIO. A pipe succeeds under EROFS.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlatformFileSync,
    ::testing::Values(SyncCase{"FileSynced", "file", 0, true}, SyncCase{"FileReadOnlyFileSystem", "file", EROFS, false},
                      SyncCase{"FileInvalidArgument", "file", EINVAL, false}, SyncCase{"FileIoError", "file", EIO, false},
                      SyncCase{"FileDiskFull", "file", ENOSPC, false}, SyncCase{"NullDevice", "null", 0, true},
                      SyncCase{"NullDeviceInvalidArgument", "null", EINVAL, true},
                      SyncCase{"NullDeviceReadOnly", "null", EROFS, true}, SyncCase{"NullDeviceIoError", "null", EIO, false},
                      SyncCase{"Pipe", "fifo", 0, true}, SyncCase{"PipeReadOnly", "fifo", EROFS, true}),
    [](const ::testing::TestParamInfo<SyncCase> &info) { return std::string(info.param.what); });

// A rename made durable by a sync of its folder fails when that sync fails (the file system went read-only after an
// I/O error): the settings save takes it as its own failure.
TEST_F(PlatformFiles, RenameWhoseFolderSyncFailsIsAFailure) {
    const std::string folder = root_ + "/C/ProgramData/Ulvane/";
    // Even EINVAL, which a device may answer without failing, fails a rename whose folder sync is
    // answered with it.
    for (int err : {EROFS, EINVAL}) {
        // The source is created again in each round, so it exists whether or not the failed call
        // already moved it.
        FILE *f = fopen((folder + "new.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fclose(f);
        PlatformFailFileSyncsWith(err);
        EXPECT_FALSE(MoveFileEx(L"C:\\ProgramData\\Ulvane\\new.ini", L"C:\\ProgramData\\Ulvane\\settings.ini",
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            << err;
        PlatformFailFileSyncsWith(0);
    }
    // With syncs back to normal, the same replacing, write-through move succeeds.
    FILE *f = fopen((folder + "new.ini").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(MoveFileEx(L"C:\\ProgramData\\Ulvane\\new.ini", L"C:\\ProgramData\\Ulvane\\settings.ini",
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

// Cutting back: the file shrinks to the size asked for, never grows, drops what was read ahead past the new end and
// keeps the read offset; the next write appends at the new end.
TEST_F(PlatformFiles, SetEndOfFileAtCutsBackOnly) {
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\cut.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    char buf[16];
    // The two-byte read leaves the read offset at 2, although the layer reads the whole file
    // ahead.
    ASSERT_TRUE(ReadFile(h, buf, 2, &n, nullptr));  // reads ahead the whole file
    // 11 is past the 10-byte end, so it is refused because the call only shrinks; a negative size
    // is refused too.
    EXPECT_FALSE(SetEndOfFileAt(h, 11));
    EXPECT_FALSE(SetEndOfFileAt(h, -1));
    ASSERT_TRUE(SetEndOfFileAt(h, 6));
    // The read continues from offset 2 and stops at the new end 6, giving "2345"; the read-ahead
    // bytes 6 to 9 are no longer seen.
    ASSERT_TRUE(ReadFile(h, buf, 10, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "2345");
    // The write lands at the new end, offset 6, not at the old end 10.
    ASSERT_TRUE(WriteFile(h, "ab", 2, &n, nullptr));
    EXPECT_EQ(ReadWhole(root_ + "/C/ProgramData/Ulvane/cut.txt"), "012345ab");
    CloseHandle(h);
    // A closed handle cannot be cut, and the call reports why.
    EXPECT_FALSE(SetEndOfFileAt(h, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

// The file's identity through its handle: the same device and index as its path, its names counted (0 once
// deleted, while every byte stays readable through the handle).
TEST_F(PlatformFiles, FileInformationCountsTheNamesOfTheOpenFile) {
    const std::string path = root_ + "/C/ProgramData/Ulvane/id.txt";
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\id.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "abc", 3, &n, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The 64-bit inode number is split into low and high 32-bit halves of the file index.
    EXPECT_EQ(info.nFileIndexLow, (DWORD)(st.st_ino & 0xFFFFFFFFu));
    EXPECT_EQ(info.nFileIndexHigh, (DWORD)((uint64_t)st.st_ino >> 32));
    EXPECT_EQ(info.nFileSizeLow, 3u);
    EXPECT_EQ(info.nNumberOfLinks, 1u);
    // A hard link adds a second name to the same inode, so the count the handle reports rises to
    // 2.
    ASSERT_EQ(link(path.c_str(), (path + ".2").c_str()), 0);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.nNumberOfLinks, 2u);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(unlink((path + ".2").c_str()), 0);
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // With both names unlinked the count is 0, yet the open handle still reads all three bytes
    // back.
    EXPECT_EQ(info.nNumberOfLinks, 0u);
    char buf[8];
    ASSERT_NE(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "abc");
    CloseHandle(h);
    EXPECT_FALSE(GetFileInformationByHandle(h, &info));
}

// The name of the open file follows a rename, keeps the letter case it has on the disk, reads as a drive path under
// the root and as its own path outside it, and is gone once the file is deleted.
TEST_F(PlatformFiles, FinalNameOfTheOpenFileFollowsItsRenames) {
    const std::string folder = root_ + "/C/ProgramData/Ulvane/";
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\Name.T61", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 261 wide characters hold a 260-character path plus the terminator.
    wchar_t name[261];
    ASSERT_NE(GetFinalPathNameByHandle(h, name, 261), 0u);
    EXPECT_EQ(std::wstring(name), L"C:\\ProgramData\\Ulvane\\Name.T61");
    // The rename is done behind the handle with plain rename(), and the handle still reports the
    // new name.
    ASSERT_EQ(rename((folder + "Name.T61").c_str(), (folder + "other.T61").c_str()), 0);
    ASSERT_NE(GetFinalPathNameByHandle(h, name, 261), 0u);
    EXPECT_EQ(std::wstring(name), L"C:\\ProgramData\\Ulvane\\other.T61");
    // A buffer of 10 is shorter than the name, so the call returns 0 instead of a truncated path.
    EXPECT_EQ(GetFinalPathNameByHandle(h, name, 10), 0u);
    CloseHandle(h);
    h = Open(L"C:\\ProgramData\\Ulvane\\OTHER.t61", GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_NE(GetFinalPathNameByHandle(h, name, 261), 0u);
    // Opened as OTHER.t61, the handle reports the case stored on disk, other.T61.
    EXPECT_EQ(std::wstring(name), L"C:\\ProgramData\\Ulvane\\other.T61");
    ASSERT_EQ(unlink((folder + "other.T61").c_str()), 0);
    // Once the file's last name is gone, there is no name to report, so the call returns 0.
    EXPECT_EQ(GetFinalPathNameByHandle(h, name, 261), 0u);
    CloseHandle(h);

    char outside[] = "/tmp/ulvane-outside-XXXXXX";
    const int fd = mkstemp(outside);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string outsidePath = outside;
    // A file outside the root is opened by its POSIX path and reported back unchanged, not as a
    // drive path.
    h = Open(std::wstring(outsidePath.begin(), outsidePath.end()).c_str(), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_NE(GetFinalPathNameByHandle(h, name, 261), 0u);
    EXPECT_EQ(std::wstring(name), std::wstring(outsidePath.begin(), outsidePath.end()));
    CloseHandle(h);
    unlink(outside);
}

TEST_F(PlatformFiles, ClosingTwiceOrClosingNonsenseIsHarmless) {
    HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\c.txt", GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(h));
    // A second close fails cleanly with ERROR_INVALID_HANDLE instead of acting on a reused
    // descriptor.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
    int notAHandle = 0;
    // The address of a local int is not a handle the layer gave out, so close and read both refuse
    // it.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(&notAHandle)));
    DWORD n = 5;
    char c;
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(&notAHandle), &c, 1, &n, nullptr));
    // The failed read resets the byte count preset to 5.
    EXPECT_EQ(n, 0u);
}

TEST_F(PlatformFiles, ClosingWhileAnotherThreadReadsIsSafe) {
    HANDLE w = Open(L"C:\\ProgramData\\Ulvane\\scan.txt", GENERIC_WRITE, CREATE_ALWAYS);
    std::string line(100, 'x');
    // 100 lines of 100 bytes give a 10000-byte file for the reader to scan repeatedly.
    for (int i = 0; i < 100; ++i) WriteFile(w, line.data(), (DWORD)line.size(), nullptr, nullptr);
    CloseHandle(w);
    // Twenty rounds vary when the close falls within the reader's seek and read cycle.
    for (int round = 0; round < 20; ++round) {
        HANDLE h = Open(L"C:\\ProgramData\\Ulvane\\scan.txt", GENERIC_READ, OPEN_EXISTING);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        std::atomic<bool> started{false};
        DWORD lastError = 0;
        // The reader rewinds and reads until a call fails, then keeps that call's error; join
        // makes the plain variable safe to read afterwards.
        std::thread reader([&] {
            char buf[64];
            DWORD n;
            for (;;) {
                if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) break;
                // Set after the first seek succeeded, so the close below always happens while the
                // reader is already using the handle.
                started = true;
                if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) break;
            }
            lastError = GetLastError();
        });
        while (!started.load()) std::this_thread::yield();
        EXPECT_TRUE(CloseHandle(h));
        reader.join();
        // Whichever call the close interrupts, the reader must see ERROR_INVALID_HANDLE.
        EXPECT_EQ(lastError, (DWORD)ERROR_INVALID_HANDLE);
    }
}

TEST_F(PlatformFiles, CurrentFolderIsShownAsADrivePath) {
    ASSERT_TRUE(SetCurrentDirectory(L"C:\\ProgramData\\Ulvane"));
    wchar_t buf[512];
    // "C:\ProgramData\Ulvane" is 21 characters, so n is 21.
    DWORD n = GetCurrentDirectory(512, buf);
    EXPECT_EQ(std::wstring(buf, n), L"C:\\ProgramData\\Ulvane");
    // With a buffer of 3, the call returns the size needed including the terminator, 21 + 1 = 22.
    EXPECT_EQ(GetCurrentDirectory(3, buf), n + 1);  // too small: the size needed
    EXPECT_FALSE(SetCurrentDirectory(L"C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
}

TEST(PlatformTime, ReplacedTickSourceAndWrapSafeDifferences) {
    // Starts 0x100 below the 32-bit wrap so the next reading can cross it.
    DWORD fake = 0xFFFFFF00u;
    std::atomic<DWORD> now{fake};
    // The test supplies the tick count; GetTickCount returns whatever the lambda loads.
    PlatformSetTickSource([&now] { return now.load(); });
    DWORD start = GetTickCount();
    EXPECT_EQ(start, 0xFFFFFF00u);
    now = 0x00000100u;  // the count wrapped
    // Unsigned subtraction wraps modulo 2^32: 0x100 - 0xFFFFFF00 = 0x100 + 0x100 = 0x200.
    EXPECT_EQ(GetTickCount() - start, 0x200u);
    // Passing nullptr restores the system tick source for the check below.
    PlatformSetTickSource(nullptr);
    struct timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    DWORD expected = (DWORD)(((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u) & 0xFFFFFFFFu);
    // The real count is boot-clock milliseconds cut to 32 bits. The unsigned difference is under
    // 1000 only if GetTickCount is at most a second ahead of the value taken just before, and not
    // behind it.
    EXPECT_LT(GetTickCount() - expected, 1000u);
}

TEST(PlatformTime, LocalTimeComesFromTheSystem) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    time_t t = time(nullptr);
    struct tm tm;
    // The year is compared with localtime_r's value; the other fields are only checked for valid
    // ranges.
    localtime_r(&t, &tm);
    EXPECT_EQ(st.wYear, tm.tm_year + 1900);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    EXPECT_LE(st.wHour, 23);
    EXPECT_LT(st.wMilliseconds, 1000);
}

TEST(PlatformText, TextToNumberReadsDecimalOnly) {
    struct Case { const char *text; double value; };
    // Only decimal text is read: nan, inf and hex give 0. Leading blanks are skipped and reading
    // stops at the first character that does not fit, so "12abc" is 12, "1e" is 1 and "1,5" is 1.
    // An overflow such as 1e999 also gives 0.
    const Case cases[] = {
        {"1.5e3", 1500.0}, {"nan", 0.0},      {"NAN", 0.0},      {"inf", 0.0},         {"-infinity", 0.0},
        {"0x1A", 0.0},     {" 12", 12.0},     {"\t 7.25", 7.25}, {"", 0.0},            {"-3.25", -3.25},
        {"+4", 4.0},       {".5", 0.5},       {"5.", 5.0},       {".", 0.0},           {"-", 0.0},
        {"12abc", 12.0},   {"1e", 1.0},       {"1e+", 1.0},      {"2.5E-2", 0.025},    {"1,5", 1.0},
        {"abc", 0.0},      {"1e999", 0.0},    {"  -0.0", 0.0},   {"123456.789", 123456.789},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.value) << '"' << c.text << '"';
        // Widening each byte keeps the same text, so both overloads must agree on every case.
        std::wstring w(c.text, c.text + strlen(c.text));
        EXPECT_DOUBLE_EQ(TextToDouble(w.c_str()), c.value) << '"' << c.text << "\" (wide)";
    }
    EXPECT_DOUBLE_EQ(TextToDouble((const char *)nullptr), 0.0);

    struct LongCase { const char *text; long value; };
    // Whole numbers stop at a '.' or at letters, hex reads as 0, and an overflow saturates to
    // LONG_MAX.
    const LongCase longs[] = {
        {"42", 42}, {"  -17", -17}, {"+8", 8},    {"0x1A", 0},  {"12.9", 12},
        {"", 0},    {"nan", 0},     {"9abc", 9}, {"-", 0},     {"99999999999999999999999", LONG_MAX},
    };
    for (const LongCase &c : longs) {
        EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
        std::wstring w(c.text, c.text + strlen(c.text));
        EXPECT_EQ(TextToLong(w.c_str()), c.value) << '"' << c.text << "\" (wide)";
    }
}

// Narrowing for files: a character of the single-byte code page (up to U+00FF) is its byte; any other is one '?',
// a surrogate pair too, never its low byte and never split.
TEST(PlatformText, NarrowingKeepsSingleBytesAndMarksOthersWithAQuestionMark) {
    // The halves are spelled as separate units, so the same pair and lone low half appear whatever
    // the width of wchar_t.
    const wchar_t pair[] = {L'a', (wchar_t)0xD83D, (wchar_t)0xDE00, L'b', (wchar_t)0xDC00, 0};
    // room counts the bytes of the output including its NUL, so room 4 holds at most three
    // characters.
    struct Case { const wchar_t *wide; size_t room; const char *narrow; };
    const Case cases[] = {
        {L"M\u00fcller", 16, "M\xFCller"},                  // Latin-1 stays its bytes
        {L"\u00a0\u00ff\u0080~", 16, "\xA0\xFF\x80~"},
        {L"\u65e5\u672c", 16, "??"},                        // not "\xE5,"
        {L"A\u00e9\u0141z", 16, "A\xE9?z"},                 // not "A\xE9Az"
        {L"\U0001F600 ok", 16, "? ok"},                      // not ended by the low byte 0x00
        {L"\u20ac5", 16, "?5"},
        {pair, 16, "a?b?"},                                   // a pair is one character, a lone half one too
        {L"x\u65e5\U0001F600yz", 4, "x??"},                 // truncated, always ended
        {L"abcdef", 4, "abc"},
        {L"", 4, ""},
    };
    for (const Case &c : cases) {
        char narrow[16];
        // Filling with 'X' first makes a missing terminator show up as stray X's in the compared
        // string.
        memset(narrow, 'X', sizeof narrow);
        WideToNarrowLowByte(c.wide, narrow, c.room);
        EXPECT_EQ(std::string(narrow), std::string(c.narrow)) << "case \"" << c.narrow << '"';
    }
}

TEST(PlatformText, WideningIsUnsigned) {
    wchar_t wide[8];
    // Bytes are taken as unsigned, so 0xE9 and 0xFF widen to U+00E9 and U+00FF instead of
    // sign-extended values.
    NarrowToWideUnsigned("a\xE9\xFF", wide, 8);
    EXPECT_EQ(wide[0], L'a');
    EXPECT_EQ(wide[1], (wchar_t)0xE9);
    EXPECT_EQ(wide[2], (wchar_t)0xFF);
    EXPECT_EQ(wide[3], L'\0');
    // Room 3 leaves two characters and the terminator, so "abcdef" becomes "ab".
    NarrowToWideUnsigned("abcdef", wide, 3);
    EXPECT_EQ(std::wstring(wide), L"ab");
}

}  // namespace
