// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings kept in an INI profile file: "[section]" lines open sections, "key=value" lines hold
// values, lines starting with ';' are comments. Every call opens the file, reads or writes it and
// closes it again; nothing is remembered between calls, so a file edited by hand in between is
// always seen as it now is.
//
// Reading:
// - Section and key names match without regard to ASCII case; spaces and tabs around names and
//   values are ignored. Quotes are not special: a value reads back exactly as it stands.
// - A line "key=value" splits at its first '='. Lines before the first section, lines starting
//   with '[' that have no ']', and anything else that is neither a section nor a key are ignored.
//   Text after the ']' of a section line is ignored too.
// - LF and CRLF line endings are both accepted.
// - A UTF-8 byte-order mark at the start of the file, which some editors write, is no part of the
//   first line: a section line right after it counts.
// - When a section name appears twice, only its first section counts; within it, the first line
//   of a key counts. Later duplicates are never read and never written.
//
// Writing:
// - An existing key gets its value replaced in place; the spelling of its name, the spacing around
//   '=' and around the value, and the line ending stay as they were.
// - A new key is added at the end of its section, that is just before the next section line (so
//   after any blank lines or comments that close the section), or at the end of the file.
// - A new section is added at the end of the file, with no blank line before it.
// - New lines take the line ending of the file's first line (LF for a new file). A file whose
//   last line has no line ending gets one before anything is added after it.
// - Nothing is ever deleted; every byte not named above stays as it was, a byte-order mark
//   included (and none is added).
// - The file is replaced atomically: a temporary file is written beside it, flushed to disk and
//   renamed over it, so a crash or a failed write never leaves a torn or half-written file. The
//   file keeps its permission bits; a new file gets 0666 less the umask. Writing through a
//   symbolic link replaces the file it points to and keeps the link.
// - Two writers of one file at the same moment can lose one of the two updates, never the file.
//
// Several writes that belong together go through a ProfileEdit, which reads the file once and
// replaces it once; each single write below is such an edit of one key.
//
// Text is UTF-8 (bytes are passed through unchanged). Nothing here throws for a file problem:
// reads give the default, writes return false.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ProfileFile {
public:
    // Values longer than this are cut when read (never in the middle of a UTF-8 character); the
    // file keeps them whole.
    static constexpr std::size_t kMaxValueBytes = 2047;

    // Any thread. The path is used as given, relative paths against the current directory at the
    // moment of each call.
    explicit ProfileFile(std::filesystem::path path);

    // Any thread.
    const std::filesystem::path& Path() const noexcept { return path_; }

    // The value, or `fallback` when the file, the section or the key is missing. A key present
    // with an empty value reads as empty, not as `fallback`. Any thread.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    // The value, or nothing when the file, the section or the key is missing: tells a key set to
    // an empty value or 0 from one not there. Any thread.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // Decimal with an optional '+' or '-', or hexadecimal after "0x", "0X" or "$" (no sign; the
    // digits are a 32-bit pattern, so "0xFFFFFFFF" is -1). Anything else -- an empty value, text
    // after the number, a decimal outside the 32-bit signed range, more than 32 bits of
    // hexadecimal -- gives `fallback`, as does a missing key. Any thread.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const noexcept;

    // An integer as above; non-zero is true. Any thread.
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const noexcept;

    // Sets the value, creating the file, the section or the key as needed. Returns false, with
    // the file untouched, when the file cannot be read or replaced (folder not writable, disk
    // full, ...), when it is not a regular file, when its permission bits forbid writing it
    // (a file made read-only stays so), or when the names or the value cannot be stored
    // on one line: a section with ']', a key with '=' or starting with '[' or ';', an empty name,
    // or a line break or NUL anywhere. Spaces and tabs around the value are not kept, as reading
    // ignores them. Also false, with the new file already in place, when the disk reports an
    // error while the folder is flushed after the rename. Any thread.
    [[nodiscard]] bool WriteString(std::string_view section, std::string_view key,
                                   std::string_view value) const noexcept;
    // Writes signed decimal text. Any thread.
    [[nodiscard]] bool WriteInteger(std::string_view section, std::string_view key,
                                    std::int32_t value) const noexcept;
    // Writes "1" or "0". Any thread.
    [[nodiscard]] bool WriteBool(std::string_view section, std::string_view key,
                                 bool value) const noexcept;

private:
    std::filesystem::path path_;
};

// Writes to one profile file that reach it together: Commit reads the file once, applies the
// writes in the order they were made, each exactly as ProfileFile's write of the same key would,
// and replaces the file once. The file thus comes out byte for byte as after the same writes one
// by one, but a reader, a crash or a full disk sees either none of them or all.
//
// A write refused for its names or value (see ProfileFile::WriteString) ends the edit there: it
// and every later write are dropped, and Commit writes those before it and reports false.
//
// Any thread; one object is used by one thread at a time.
class ProfileEdit {
public:
    explicit ProfileEdit(std::filesystem::path path);

    // Queues the write; false when it is refused or an earlier one was. Any thread.
    bool WriteString(std::string_view section, std::string_view key,
                     std::string_view value) noexcept;
    // Signed decimal text. Any thread.
    bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value) noexcept;
    // "1" or "0". Any thread.
    bool WriteBool(std::string_view section, std::string_view key, bool value) noexcept;

    // Applies the queued writes with one atomic replacement and starts a new, empty edit. True
    // when every write was accepted and the file replaced. False, with the file untouched, for
    // the file problems ProfileFile::WriteString names; false with the writes before a refused
    // one in place after a refusal. With nothing queued the file is not touched. Any thread.
    [[nodiscard]] bool Commit() noexcept;

private:
    struct Write {
        std::string section;
        std::string key;
        std::string value;
    };

    std::filesystem::path path_;
    std::vector<Write> writes_;
    bool refused_ = false;
};

}  // namespace platform
