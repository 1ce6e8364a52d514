// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProfileFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace platform {
namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the first line starts. Editors that save UTF-8 with a byte-order mark put it in front of
// the first line; it stays in the file but is never part of a line, or the first section's name
// would not match.
std::size_t FirstLineStart(std::string_view text) {
    return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// Where a section and a key stand in the file's text, found in one pass over it.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    // The value without its surrounding blanks; an empty value sits where it would start.
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    // Start of the line that follows the section's last line: where a new key goes.
    std::size_t sectionEnd = 0;
};

// `section` and `key` are already trimmed and not empty.
Location Locate(std::string_view text, std::string_view section, std::string_view key) {
    Location found;
    bool inSection = false;
    std::size_t pos = FirstLineStart(text);
    while (pos < text.size()) {
        const void* newline = std::memchr(text.data() + pos, '\n', text.size() - pos);
        const std::size_t lineEnd =
            newline ? std::size_t(static_cast<const char*>(newline) - text.data()) : text.size();
        std::size_t contentEnd = lineEnd;
        if (contentEnd > pos && text[contentEnd - 1] == '\r') --contentEnd;
        const std::string_view line = Trim(text.substr(pos, contentEnd - pos));

        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                // Stopping at the section's end is also what makes only the first section of a
                // name count: a later namesake is never reached.
                if (inSection) {
                    found.sectionEnd = pos;
                    return found;
                }
                if (SameName(Trim(line.substr(1, close - 1)), section)) {
                    inSection = found.sectionFound = true;
                }
            }
        } else if (inSection && !line.empty() && line.front() != ';') {
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && SameName(Trim(line.substr(0, equals)), key)) {
                const std::string_view value = Trim(line.substr(equals + 1));
                found.keyFound = true;
                found.valueBegin = std::size_t(value.data() - text.data());
                found.valueEnd = found.valueBegin + value.size();
                return found;
            }
        }
        pos = newline ? lineEnd + 1 : text.size();
    }
    if (inSection) found.sectionEnd = text.size();
    return found;
}

struct FileText {
    enum class State { kRead, kMissing, kFailed } state = State::kFailed;
    std::string text;
    mode_t mode = 0;
};

FileText ReadWhole(const fs::path& path) {
    FileText file;
    // O_NONBLOCK: a FIFO or device under the file's name must not stall the caller; such files
    // are refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        file.state = (errno == ENOENT) ? FileText::State::kMissing : FileText::State::kFailed;
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return file;
    }
    file.mode = info.st_mode & 07777;
    file.text.reserve(std::size_t(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            file.text.clear();
            return file;
        }
        file.text.append(buffer, std::size_t(got));
    }
    ::close(fd);
    file.state = FileText::State::kRead;
    return file;
}

// The trimmed value of the key, or nothing. `storage` keeps the file's text the view points into.
std::optional<std::string_view> FindValue(const fs::path& path, std::string_view section,
                                          std::string_view key, std::string& storage) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty()) return std::nullopt;
    FileText file = ReadWhole(path);
    if (file.state != FileText::State::kRead) return std::nullopt;
    storage = std::move(file.text);
    const Location found = Locate(storage, section, key);
    if (!found.keyFound) return std::nullopt;
    return std::string_view(storage).substr(found.valueBegin, found.valueEnd - found.valueBegin);
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts to at most `limit` bytes. A cut inside a well-formed UTF-8 character moves back to its
// start; in text that is not UTF-8 it stays at `limit`.
std::string_view CutUtf8(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    if (!IsUtf8Continuation(text[limit])) return text.substr(0, limit);
    std::size_t start = limit;
    // A UTF-8 character has at most three continuation bytes.
    while (start > 0 && limit - start < 3 && IsUtf8Continuation(text[start])) --start;
    const auto lead = static_cast<unsigned char>(text[start]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length != 0 && start + length > limit) return text.substr(0, start);
    return text.substr(0, limit);
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
    std::string_view hex;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = text.substr(2);
    } else if (text.size() > 1 && text[0] == '$') {
        hex = text.substr(1);
    }
    if (!hex.empty()) {
        // The digits are a 32-bit pattern, as hexadecimal is how bit masks and colours are
        // written; leading zeros do not count towards the 32 bits.
        while (hex.size() > 1 && hex.front() == '0') hex.remove_prefix(1);
        if (hex.size() > 8) return std::nullopt;
        std::uint32_t bits = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
        if (error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
        return static_cast<std::int32_t>(bits);
    }
    // from_chars takes '-' but not '+'.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool StorableOnOneLine(std::string_view section, std::string_view key, std::string_view value) {
    if (section.empty() || key.empty()) return false;
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key) || HasLineBreakOrNul(value)) {
        return false;
    }
    if (section.find(']') != std::string_view::npos) return false;
    // A key like that would read back as a section line, a comment or a different key.
    if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') {
        return false;
    }
    return true;
}

std::string_view LineEndingOf(std::string_view text) {
    const std::size_t newline = text.find('\n');
    if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

// Ends the text's last line, so that whatever is appended starts a line of its own. A text that
// is only a byte-order mark has no line yet.
void EndLastLine(std::string& text, std::string_view ending) {
    if (text.size() == FirstLineStart(text) || text.back() == '\n') return;
    text.append(text.back() == '\r' ? ending.substr(ending.size() - 1) : ending);
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
    const Location found = Locate(text, section, key);
    const std::string_view ending = LineEndingOf(text);
    std::string result;
    result.reserve(text.size() + section.size() + key.size() + value.size() + 8);
    if (found.keyFound) {
        result.append(text.substr(0, found.valueBegin));
        result.append(value);
        result.append(text.substr(found.valueEnd));
    } else if (found.sectionFound) {
        result.append(text.substr(0, found.sectionEnd));
        EndLastLine(result, ending);
        result.append(key).append("=").append(value).append(ending);
        result.append(text.substr(found.sectionEnd));
    } else {
        result.append(text);
        EndLastLine(result, ending);
        result.append("[").append(section).append("]").append(ending);
        result.append(key).append("=").append(value).append(ending);
    }
    return result;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(std::size_t(put));
    }
    return true;
}

// A name no other writer picks: the process id tells processes apart, the counter tells calls
// apart, and the clock tells apart a process that reuses the id of one that left a file behind.
std::string TemporaryName(const fs::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + "-" +
           std::to_string(attempt) + "-" + std::to_string(ticks & 0xFFFFFF);
}

// Temporary files of this target left by writers that died mid-write (a crash, SIGKILL, a power
// cut). Their process is gone, so nobody renames them any more; they are removed so that they
// do not pile up. A file whose process id is in use again stays: it may be a live writer's.
void RemoveAbandonedTemporaries(const fs::path& folder, const fs::path& target) {
    const std::string prefix = "." + target.filename().string() + ".tmp";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const char* digits = name.c_str() + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0 || pid > INT_MAX) continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::unlink(entry.path().c_str());
    }
}

// False only when the disk reports an error. A folder that cannot be opened (write and search
// permission without read) or a file system that cannot flush folders leaves the rename as
// durable as the system makes it, which is no reason to report the write as failed.
bool SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    int result = ::fsync(fd);
    if (result != 0 && (errno == EINVAL || errno == EROFS)) result = 0;
    ::close(fd);
    return result == 0;
}

// Replaces `target` by a file holding `data`, so that the target is at every moment either the
// old file or the new one, whole. `old` tells whether there is a file to replace and its mode.
bool ReplaceAtomically(const fs::path& target, std::string_view data, const FileText& old) {
    const bool replacing = old.state == FileText::State::kRead;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // A new file is created 0666 so that the umask and any default ACL of the folder apply, as
    // for any other new file. A replacement starts owner-only so that the contents are never
    // visible with looser bits than the file they replace.
    const mode_t createMode = replacing ? 0600 : 0666;
    RemoveAbandonedTemporaries(folder, target);
    fs::path temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = folder / TemporaryName(target, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = (!replacing || ::fchmod(fd, old.mode) == 0) && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new contents are in place; a false here says they may not survive a power cut.
    return SyncFolder(folder);
}

// The file a write replaces: the target of a symbolic link, so the link survives.
std::optional<fs::path> WriteTarget(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    fs::path target(resolved);
    std::free(resolved);
    return target;
}

}  // namespace

ProfileFile::ProfileFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string ProfileFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view fallback) const {
    if (std::optional<std::string> value = Find(section, key)) return std::move(*value);
    return std::string(fallback);
}

std::optional<std::string> ProfileFile::Find(std::string_view section,
                                             std::string_view key) const {
    try {
        std::string storage;
        if (const auto value = FindValue(path_, section, key, storage)) {
            return std::string(CutUtf8(*value, kMaxValueBytes));
        }
    } catch (const std::exception&) {
        // Out of memory on a huge file: the same as a file that cannot be read.
    }
    return std::nullopt;
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t fallback) const noexcept {
    try {
        std::string storage;
        if (const auto value = FindValue(path_, section, key, storage)) {
            return ParseInteger(*value).value_or(fallback);
        }
    } catch (const std::exception&) {
    }
    return fallback;
}

bool ProfileFile::ReadBool(std::string_view section, std::string_view key,
                           bool fallback) const noexcept {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

// Single writes are edits of one key, so that they and a save of many keys agree byte for byte.
bool ProfileFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) const noexcept {
    ProfileEdit edit(path_);
    edit.WriteString(section, key, value);
    return edit.Commit();
}

bool ProfileFile::WriteInteger(std::string_view section, std::string_view key,
                               std::int32_t value) const noexcept {
    ProfileEdit edit(path_);
    edit.WriteInteger(section, key, value);
    return edit.Commit();
}

bool ProfileFile::WriteBool(std::string_view section, std::string_view key,
                            bool value) const noexcept {
    ProfileEdit edit(path_);
    edit.WriteBool(section, key, value);
    return edit.Commit();
}

ProfileEdit::ProfileEdit(std::filesystem::path path) : path_(std::move(path)) {}

bool ProfileEdit::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) noexcept {
    section = Trim(section);
    key = Trim(key);
    value = Trim(value);
    refused_ = refused_ || !StorableOnOneLine(section, key, value);
    if (refused_) return false;
    try {
        writes_.push_back({std::string(section), std::string(key), std::string(value)});
    } catch (const std::exception&) {
        refused_ = true;
    }
    return !refused_;
}

bool ProfileEdit::WriteInteger(std::string_view section, std::string_view key,
                               std::int32_t value) noexcept {
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // 16 bytes hold any 32-bit value.
    return WriteString(section, key, std::string_view(digits, std::size_t(end - digits)));
}

bool ProfileEdit::WriteBool(std::string_view section, std::string_view key, bool value) noexcept {
    return WriteString(section, key, value ? "1" : "0");
}

bool ProfileEdit::Commit() noexcept {
    const std::vector<Write> writes = std::exchange(writes_, {});
    const bool complete = !std::exchange(refused_, false);
    if (writes.empty()) return complete;
    try {
        const std::optional<fs::path> target = WriteTarget(path_);
        if (!target) return false;
        FileText file = ReadWhole(*target);
        // A file that exists but cannot be read must not be replaced by what little we know.
        if (file.state == FileText::State::kFailed) return false;
        // Replacing goes by the folder's permissions; a file whose own bits forbid writing was
        // made read-only on purpose and stays as it is.
        if (file.state == FileText::State::kRead &&
            ::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
            return false;
        }
        std::string text = std::move(file.text);
        for (const Write& write : writes) {
            text = WithValue(text, write.section, write.key, write.value);
        }
        return ReplaceAtomically(*target, text, file) && complete;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace platform
