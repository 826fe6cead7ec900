#include "shell/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <optional>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "shell/errors.h"

namespace tarnwell {

namespace {

std::string reason(int err) {
    return std::strerror(err);
}

[[noreturn]] void write_failed(const std::string& path, int err) {
    throw UserError("Cannot write file " + path + ": " + reason(err));
}

std::string directory_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Saving through a symbolic link replaces the file it points at, not the link.
std::string resolve_target(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (realpath(path.c_str(), buf) != nullptr) return buf;
    }
    return path;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Temporary files being written, for the signal handler to remove: a signal
// must not leave a half-written file behind. Fixed slots, since the handler may
// only touch memory that needs no allocation.
constexpr int kTempSlots = 16;
char temp_paths[kTempSlots][PATH_MAX];
std::atomic<bool> temp_in_use[kTempSlots];
struct sigaction previous_term, previous_int;

extern "C" void remove_temporary_files(int sig) {
    for (int i = 0; i < kTempSlots; ++i)
        if (temp_in_use[i].load()) ::unlink(temp_paths[i]);
    // Then end as the signal would have ended the program.
    sigaction(sig, sig == SIGTERM ? &previous_term : &previous_int, nullptr);
    raise(sig);
}

void install_signal_cleanup() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = remove_temporary_files;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, &previous_term);
        sigaction(SIGINT, &sa, &previous_int);
    });
}

// Holds a temporary file's name in a slot while it exists.
class TempSlot {
public:
    explicit TempSlot(const std::string& path) {
        if (path.size() >= PATH_MAX) return;
        install_signal_cleanup();
        for (int i = 0; i < kTempSlots; ++i) {
            bool expected = false;
            if (claimed_[i].compare_exchange_strong(expected, true)) {
                std::memcpy(temp_paths[i], path.c_str(), path.size() + 1);
                temp_in_use[i].store(true);
                slot_ = i;
                return;
            }
        }
    }
    ~TempSlot() {
        if (slot_ < 0) return;
        temp_in_use[slot_].store(false);
        claimed_[slot_].store(false);
    }
    TempSlot(const TempSlot&) = delete;
    TempSlot& operator=(const TempSlot&) = delete;

private:
    static inline std::atomic<bool> claimed_[kTempSlots];
    int slot_ = -1;
};

// The hidden temporary name of a save: "." + base + ".tarnwell-<pid>-<n>.part".
std::string temporary_prefix(const std::string& base) {
    return "." + base + ".tarnwell-";
}

// The process number in a temporary name of base's saves, or 0 when the name is not one.
pid_t writer_of(const std::string& name, const std::string& base) {
    const std::string prefix = temporary_prefix(base);
    const std::string suffix = ".part";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 9) return 0;
    for (size_t i = 0; i < middle.size(); ++i)
        if (i != dash && (middle[i] < '0' || middle[i] > '9')) return 0;
    return static_cast<pid_t>(std::stol(middle.substr(0, dash)));
}

// Temporary files of this name that a killed process left behind: only those
// whose process no longer exists, so a save running elsewhere keeps its own.
void remove_leftovers(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
        const pid_t pid = writer_of(e->d_name, base);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// A character device (/dev/null, a terminal) takes the text as it comes;
// there is no file to replace.
void write_to_device(const std::string& path, const std::string& target,
                     const std::vector<std::string>& lines, const std::string& line_end) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) write_failed(path, errno);
    std::string buffer;
    for (const auto& line : lines) {
        buffer += line;
        buffer += line_end;
        if (buffer.size() >= (1u << 16)) {
            if (!write_all(fd, buffer.data(), buffer.size())) {
                const int err = errno;
                ::close(fd);
                write_failed(path, err);
            }
            buffer.clear();
        }
    }
    const bool ok = write_all(fd, buffer.data(), buffer.size());
    const int err = errno;
    if (::close(fd) != 0 && ok) write_failed(path, errno);
    if (!ok) write_failed(path, err);
}

}  // namespace

void write_file_atomically(const std::string& path, const std::vector<std::string>& lines,
                           const std::string& line_end) {
    if (path.empty()) write_failed(path, ENOENT);
    const std::string target = resolve_target(path);

    struct stat old {};
    bool existed = stat(target.c_str(), &old) == 0;
    if (existed && S_ISCHR(old.st_mode)) {
        write_to_device(path, target, lines, line_end);
        return;
    }
    if (existed) {
        // A device or directory must never be replaced by a plain file.
        if (!S_ISREG(old.st_mode)) write_failed(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        // Renaming would succeed over a file the user made read-only.
        if (access(target.c_str(), W_OK) != 0) write_failed(path, errno);
    }

    const std::string dir = directory_of(target);
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // A hidden name no data file has: a leftover of a killed run is never read
    // as a chart, and never taken again, since each holds its process number.
    std::optional<TempSlot> slot;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + "/" + temporary_prefix(base_of(target)) + std::to_string(getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + ".part";
        slot.emplace(temp);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) write_failed(path, errno);
    }
    if (fd < 0) write_failed(path, EEXIST);

    auto fail = [&](int err) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        write_failed(path, err);
    };

    std::string buffer;
    for (const auto& line : lines) {
        buffer += line;
        buffer += line_end;
        if (buffer.size() >= (1u << 16)) {
            if (!write_all(fd, buffer.data(), buffer.size())) fail(errno);
            buffer.clear();
        }
    }
    if (!write_all(fd, buffer.data(), buffer.size())) fail(errno);
    if (existed) {
        // Keep the old file's permissions (and owner, where allowed).
        if (fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
        if (fchown(fd, old.st_uid, old.st_gid) != 0) { /* not ours to change; keep going */
        }
    }
    if (fsync(fd) != 0) fail(errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail(errno);
    if (std::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
    remove_leftovers(dir, base_of(target));

    // Make the rename itself durable; a failure here loses nothing already written.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)fsync(dfd);
        ::close(dfd);
    }
}

std::vector<std::string> read_file_lines(const std::string& path) {
    // Opened without waiting, so a FIFO is refused instead of blocking.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw UserError("Cannot open file " + path + ": " + reason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw UserError(path + " is not a regular file");
    }
    if (st.st_size > kMaxReadBytes) {
        ::close(fd);
        throw UserError(path + " is larger than " + std::to_string(kMaxReadBytes >> 20) +
                        " MB, more than a chart or script file may hold");
    }
    std::string text;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw UserError("Cannot read file " + path + ": " + reason(err));
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);

    std::vector<std::string> lines;
    size_t start = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.emplace_back(text, start, i - start);
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < size) lines.emplace_back(text, start, size - start);
    return lines;
}

}  // namespace tarnwell
