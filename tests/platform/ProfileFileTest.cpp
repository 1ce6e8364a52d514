// SPDX-License-Identifier: GPL-3.0-or-later
// INI profile files: look-up by name in any case, values trimmed and cut, integers in decimal and
// hexadecimal, writes that change only the value they write, and files that are never torn.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProfileFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::ProfileFile;

// Reads the whole file as raw bytes in binary mode, so CR and NUL bytes come back unchanged. A
// missing file gives an empty string, because the failed stream's iterator already equals the end
// iterator.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the text byte for byte. The temporary stream is closed
// at the end of the statement, so the file is complete before the next line reads it.
void Spit(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Returns the sorted file names in a folder, so tests can compare them with an exact list. Any
// temporary file a write leaves beside settings.ini shows up as an extra entry.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the permission bits plus the setuid, setgid and sticky bits, and drops the file-type bits.
// A failed stat is reported as a test failure, and the zero-initialised struct then yields 0.
mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs `body` in a child process and returns its answer, or nothing when the child failed. Root
// passes every permission check, so with `unprivileged` a child of root first becomes the user
// "nobody", which meets them like anyone else.
std::optional<bool> AnswerFromChild(const std::function<bool()>& body, bool unprivileged) {
    // Flushes every stdio buffer before forking, so pending output is not held in two copies, one
    // in each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The child reports through its exit code: 1 for true, 0 for false, 3 when dropping privileges
    // failed. Groups are cleared first and the gid set before the uid, because once the uid is no
    // longer root the process may not change either.
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        ::_exit(body() ? 1 : 0);
    }
    // Retries waitpid when a signal interrupts it, so a stray signal does not lose the child's
    // status.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal, or any code above 1 (3 from a failed setuid, 4 from a body that exits on
    // its own), means the child gave no answer. For example, exit 3 gives nullopt and exit 1 gives
    // true.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

// A fresh folder per test holding the file under test, "settings.ini".
class ProfileFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700. That
    // is why pattern is a mutable string and is copied into dir_ only after the call. SetUp does
    // not create settings.ini itself.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zumbira-profile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.ini";
    }
    void TearDown() override {
        // Tests make folders read-only; without this an unprivileged run could not remove them.
        std::error_code error;
        // Restores owner access to the test folder before walking it, because the recursive
        // iterator needs to read and enter dir_ first. The error_code overloads keep TearDown from
        // throwing on anything it cannot change.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, error);
        for (const auto& entry : fs::recursive_directory_iterator(dir_, error)) {
            if (entry.is_directory(error)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        // Failures to remove are ignored through the error code, so a leftover folder never fails
        // a test.
        fs::remove_all(dir_, error);
    }

    // Returns a new object for file_ on each call. Tests that want a fresh reader or writer with
    // no earlier state use this.
    ProfileFile Profile() const { return ProfileFile(file_); }

    // dir_ is unique per test, and file_ names settings.ini inside it.
    fs::path dir_;
    fs::path file_;
};

// These fixtures only give the tests separate suite names; each behaves exactly like
// ProfileFileTest.
class ProfileFileReading : public ProfileFileTest {};
class ProfileFileWriting : public ProfileFileTest {};
class ProfileFileFailures : public ProfileFileTest {};
class ProfileFileOddInput : public ProfileFileTest {};
class ProfileFileByteOrderMark : public ProfileFileTest {};

// The default passed to reads. Getting it back means the key was not found, since no case stores
// this text as a value.
constexpr const char* kFallback = "(fallback)";

// Names match case-insensitively for ASCII letters only. Blanks (spaces and tabs) are trimmed from
// names, arguments and values, and the first matching section and key win. For example, "[
// Step\t]\n \t Speed \t=\t 120 \t\n" read as Step/Speed gives "120".
TEST_F(ProfileFileReading, FindsValuesTheWayTheFileIsWritten) {
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        std::string expected;
    };
    // Comment lines start with ';', even after blanks. A '[' line without ']' neither opens nor
    // closes a section, keys before the first section belong to none, and quotes are part of the
    // value.
    const Case cases[] = {
        {"names match in any case", "[Step]\nSpeed=120\n", "sTEP", "SPEED", "120"},
        {"blanks around names and value", "[ Step\t]\n \t Speed \t=\t 120 \t\n", "Step", "Speed",
         "120"},
        {"blanks inside a value stay", "[Sounds]\nHigh = my click.wav \n", "Sounds", "High",
         "my click.wav"},
        {"arguments are trimmed too", "[Step]\nSpeed=120\n", " Step ", "\tSpeed", "120"},
        {"an empty value is a value", "[Sounds]\nHigh=\n", "Sounds", "High", ""},
        {"a value of blanks is empty", "[Sounds]\nHigh=  \t\n", "Sounds", "High", ""},
        {"double quotes are kept", "[Sounds]\nHigh=\"a b.wav\"\n", "Sounds", "High", "\"a b.wav\""},
        {"single quotes are kept", "[Sounds]\nHigh='a'\n", "Sounds", "High", "'a'"},
        {"a value may hold '='", "[Sounds]\nHigh=a=b\n", "Sounds", "High", "a=b"},
        {"CRLF line endings", "[Step]\r\nPattern=2\r\nSpeed=120\r\n", "Step", "Speed", "120"},
        {"mixed line endings", "[Step]\nPattern=2\r\nSpeed=120\n", "Step", "Pattern", "2"},
        {"last line without a line end", "[Step]\nSpeed=120", "Step", "Speed", "120"},
        {"a comment is not a key", "[Step]\n;Speed=1\nSpeed=2\n", "Step", "Speed", "2"},
        {"an indented comment is not a key", "[Step]\n  ; Speed=1\n", "Step", "Speed", kFallback},
        {"not even for a name starting with ';'", "[Step]\n;Speed=1\n", "Step", ";Speed",
         kFallback},
        {"the first of two keys counts", "[Step]\nSpeed=1\nspeed=2\n", "Step", "Speed", "1"},
        {"the first of two sections counts", "[Step]\nA=1\n[step]\nA=2\n", "Step", "A", "1"},
        {"a later namesake section is not read", "[Step]\nA=1\n[Step]\nB=2\n", "Step", "B",
         kFallback},
        {"a key of another section", "[Sounds]\nSpeed=1\n[Step]\nPattern=2\n", "Step", "Speed",
         kFallback},
        {"a key before any section", "Speed=1\n[Step]\n", "Step", "Speed", kFallback},
        {"text after the section's ']'", "[Step] tempo ; and pattern\nSpeed=1\n", "Step", "Speed",
         "1"},
        {"a '[' line without ']' is no section", "[Step\nSpeed=1\n", "Step", "Speed", kFallback},
        {"nor does it end one", "[Step]\n[Sounds\nSpeed=1\n", "Step", "Speed", "1"},
        {"a line without '=' is skipped", "[Step]\nSpeed\nSpeed=3\n", "Step", "Speed", "3"},
        {"a line with an empty name is skipped", "[Step]\n=4\n", "Step", "", kFallback},
        {"missing section", "[Step]\nSpeed=1\n", "Sounds", "Speed", kFallback},
        {"missing key", "[Step]\nSpeed=1\n", "Step", "Pattern", kFallback},
        {"UTF-8 values pass unchanged", "[Sounds]\nHigh=日本語.wav\n", "Sounds", "High",
         "日本語.wav"},
        {"UTF-8 names match exactly", "[Töne]\nHöhe=1\n", "Töne", "Höhe", "1"},
        {"only ASCII letters fold", "[Töne]\nHöhe=1\n", "TÖNE", "HÖHE", kFallback},
    };
    // Each case rewrites the whole file and reads through a new object, so no case sees another's
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(file_, c.text);
        EXPECT_EQ(Profile().ReadString(c.section, c.key, kFallback), c.expected);
    }
}

// Every typed read falls back to its default. ReadBool is tried with both defaults, which shows
// the default is returned rather than a fixed false. Reading must create neither the file nor a
// missing folder.
TEST_F(ProfileFileReading, AMissingFileGivesDefaultsAndIsNotCreated) {
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.ReadString("Sounds", "High", "x.wav"), "x.wav");
    EXPECT_EQ(profile.ReadInteger("Step", "Speed", 120), 120);
    EXPECT_TRUE(profile.ReadBool("Sounds", "Silent", true));
    EXPECT_FALSE(profile.ReadBool("Sounds", "Silent", false));
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_EQ(ProfileFile(dir_ / "no-such-folder" / "settings.ini").ReadInteger("Step", "Speed", 7),
              7);
}

// The limit is pinned at 2047 bytes so the lengths below are known. A UTF-8 character that would
// cross it is dropped whole. For example, 2046 'a' plus "é" (two bytes) is 2048 bytes, so the é
// goes and 2046 bytes are kept.
TEST_F(ProfileFileReading, LongValuesAreCutWithoutSplittingACharacter) {
    const std::size_t limit = ProfileFile::kMaxValueBytes;
    ASSERT_EQ(limit, 2047u);
    const std::string a(3000, 'a');
    struct Case {
        const char* what;
        std::string value;
        std::size_t kept;
    };
    // "€€" after 2045 bytes is 2051 bytes; the first € would end at byte 2048, so 2045 bytes are
    // kept. Two "é" after 2045 bytes let the first end exactly at 2047, so it stays. Bytes of 0x80
    // start no character and are cut at exactly 2047.
    const Case cases[] = {
        {"exactly the limit", a.substr(0, limit), limit},
        {"longer", a, limit},
        {"two-byte character across the limit", a.substr(0, limit - 1) + "é", limit - 1},
        {"three-byte character across the limit", a.substr(0, limit - 2) + "€€", limit - 2},
        {"four-byte character across the limit", a.substr(0, limit - 3) + "😀", limit - 3},
        {"character ending at the limit", a.substr(0, limit - 2) + "é" + "é", limit},
        {"character starting at the limit", a.substr(0, limit) + "é", limit},
        {"bytes that are not UTF-8 are cut at the limit", std::string(3000, '\x80'), limit},
        {"blanks in front do not count", "   " + a, limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(file_, "[Sounds]\nHigh=" + c.value + "\n");
        const std::string read = Profile().ReadString("Sounds", "High", kFallback);
        // The expected text skips leading spaces first, because the limit counts bytes after
        // trimming. find_first_not_of gives 3 for the "blanks in front" case and 0 for the others.
        const std::size_t blanks = c.value.find_first_not_of(' ');
        EXPECT_EQ(read, c.value.substr(blanks, c.kept));
    }
}

// Decimal must fit in int32. Hexadecimal takes a 0x, 0X or $ prefix and any 32-bit pattern, so
// 0xFFFFFFFF reads as -1 and 0x80000000 as INT32_MIN. Leading zeros beyond eight digits are fine
// while the value fits. Signs go with decimal only, and the whole trimmed value must be the
// number.
TEST_F(ProfileFileReading, IntegersInDecimalAndHexadecimal) {
    constexpr std::int32_t kDefault = 99;
    const std::pair<const char*, std::int32_t> cases[] = {
        {"258", 258},
        {"-1", -1},
        {"+5", 5},
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {" 42 ", 42},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0x3E8", 1000},
        {"0X3e8", 1000},
        {"$3E8", 1000},
        {"$ff", 255},
        {"0x7FFFFFFF", INT32_MAX},
        {"0xFFFFFFFF", -1},
        {"0x80000000", INT32_MIN},
        {"0x00000000FF", 255},
        // Overflow is no number at all.
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"99999999999999999999", kDefault},
        {"0x100000000", kDefault},
        // Anything but the number, and nothing else, is no number either.
        {"abc", kDefault},
        {"", kDefault},
        {"12abc", kDefault},
        {"12 3", kDefault},
        {"1.5", kDefault},
        {"1e3", kDefault},
        {"0x", kDefault},
        {"$", kDefault},
        {"0xG", kDefault},
        {"0x3E8h", kDefault},
        {"-0x10", kDefault},
        {"0x-1", kDefault},
        {"0x+1", kDefault},
        {"$ 1", kDefault},
        {"+", kDefault},
        {"-", kDefault},
        {"+-5", kDefault},
        {"--5", kDefault},
        {"٣", kDefault},
    };
    // Each text is stored as HighFreq and read with a default of 99, so any rejection shows as 99.
    // The trace quotes the text so empty and blank cases stay visible.
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("'"s + text + "'");
        Spit(file_, "[Sounds]\nHighFreq=" + std::string(text) + "\n");
        EXPECT_EQ(Profile().ReadInteger("Sounds", "HighFreq", kDefault), expected);
    }
    // A section that lacks the key also gives the default.
    Spit(file_, "[Sounds]\n");
    EXPECT_EQ(Profile().ReadInteger("Sounds", "HighFreq", kDefault), kDefault) << "missing key";
}

// ReadBool parses the value as ReadInteger does: non-zero is true, zero is false, and anything
// that is not an integer gives the default. So "0x10" is true and "$0" is false.
TEST_F(ProfileFileReading, BooleansAreIntegersWhereNonZeroIsTrue) {
    struct Case {
        const char* text;
        std::optional<bool> expected;  // nothing: the default, whichever it is
    };
    const Case cases[] = {{"1", true},  {"2", true},    {"-1", true},  {"0x10", true},
                          {"0", false}, {"0x0", false}, {"$0", false}, {"abc", {}},
                          {"", {}},     {"true", {}},   {"1 ", true},  {"yes", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("'"s + c.text + "'");
        Spit(file_, "[Sounds]\nSilent="s + c.text + "\n");
        // Trying both defaults catches a reader that returns false for unreadable text.
        // value_or(fallback) turns "nothing" into whichever default was passed.
        for (const bool fallback : {false, true}) {
            EXPECT_EQ(Profile().ReadBool("Sounds", "Silent", fallback),
                      c.expected.value_or(fallback));
        }
    }
}

// One object read again and again follows edits made by Spit, by another object and by deleting
// the file. It therefore holds no cached copy of the text between calls.
TEST_F(ProfileFileReading, EveryCallSeesTheFileAsItIsNow) {
    Spit(file_, "[Step]\nSpeed=60\n");
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.ReadInteger("Step", "Speed", 0), 60);
    Spit(file_, "[Step]\nSpeed=90\n");
    EXPECT_EQ(profile.ReadInteger("Step", "Speed", 0), 90);
    ASSERT_TRUE(ProfileFile(file_).WriteInteger("Step", "Speed", 100));
    EXPECT_EQ(profile.ReadInteger("Step", "Speed", 0), 100);
    fs::remove(file_);
    EXPECT_EQ(profile.ReadInteger("Step", "Speed", 0), 0);
}

// A key that exists is changed in place, keeping the spelling of its names, the blanks around '='
// and after the value, and the line's ending. A new key goes after the last line of the first
// matching section, including that section's blank and comment lines.
TEST_F(ProfileFileWriting, ChangesOnlyWhatItWrites) {
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // A missing section is appended at the file's end, using the file's own line ending and first
    // ending an unterminated last line. For example, "[Step]\r\nPattern=2\r" becomes
    // "[Step]\r\nPattern=2\r\nSpeed=120\r\n".
    const Case cases[] = {
        {"value replaced in place", "[Step]\nPattern=2\nSpeed=120\n[Sounds]\n", "Step", "Speed",
         "96", "[Step]\nPattern=2\nSpeed=96\n[Sounds]\n"},
        {"spelling of the names kept", "[STEP]\nspeed=120\n", "Step", "Speed", "96",
         "[STEP]\nspeed=96\n"},
        {"spacing around '=' and the value kept", "[Step]\n\t Speed =  120 \t\n", "Step", "Speed",
         "96", "[Step]\n\t Speed =  96 \t\n"},
        {"empty value filled", "[Step]\nSpeed=\n", "Step", "Speed", "96", "[Step]\nSpeed=96\n"},
        {"value emptied", "[Step]\nSpeed=120\n", "Step", "Speed", "", "[Step]\nSpeed=\n"},
        {"a value holding '=' replaced whole", "[Sounds]\nHigh=a=b\n", "Sounds", "High", "c",
         "[Sounds]\nHigh=c\n"},
        {"CRLF kept on a replaced line", "[Step]\r\nSpeed=120\r\n", "Step", "Speed", "96",
         "[Step]\r\nSpeed=96\r\n"},
        {"only the first of two keys", "[Step]\nSpeed=1\nSpeed=2\n", "Step", "Speed", "96",
         "[Step]\nSpeed=96\nSpeed=2\n"},
        {"names and value trimmed", "[Step]\nSpeed=1\n", " Step\t", "\tSpeed ", " 96 ",
         "[Step]\nSpeed=96\n"},
        {"quotes written as given", "[Sounds]\n", "Sounds", "High", "\"a b.wav\"",
         "[Sounds]\nHigh=\"a b.wav\"\n"},

        {"new key at the end of its section", "[Step]\nPattern=2\n[Sounds]\nHigh=a\n", "Step",
         "Speed", "120", "[Step]\nPattern=2\nSpeed=120\n[Sounds]\nHigh=a\n"},
        {"new key after the section's blank lines and comments",
         "[Step]\nPattern=2\n\n; sounds\n[Sounds]\n", "Step", "Speed", "120",
         "[Step]\nPattern=2\n\n; sounds\nSpeed=120\n[Sounds]\n"},
        {"new key in an empty section", "[Step]\n[Sounds]\n", "Step", "Speed", "120",
         "[Step]\nSpeed=120\n[Sounds]\n"},
        {"new key after a last line without line end", "[Step]\nPattern=2", "Step", "Speed", "120",
         "[Step]\nPattern=2\nSpeed=120\n"},
        {"new key after a section line without line end", "[Step]", "Step", "Speed", "120",
         "[Step]\nSpeed=120\n"},
        {"new key in a CRLF file", "[Step]\r\nPattern=2\r\n[Sounds]\r\n", "Step", "Speed", "120",
         "[Step]\r\nPattern=2\r\nSpeed=120\r\n[Sounds]\r\n"},
        {"new key after a last line ending in CR only", "[Step]\r\nPattern=2\r", "Step", "Speed",
         "120", "[Step]\r\nPattern=2\r\nSpeed=120\r\n"},
        {"new key in the first of two namesake sections", "[Step]\nA=1\n[Sounds]\n[Step]\nB=2\n",
         "Step", "B", "3", "[Step]\nA=1\nB=3\n[Sounds]\n[Step]\nB=2\n"},
        {"the same key of another section untouched", "[A]\nk=1\n[B]\n", "B", "k", "2",
         "[A]\nk=1\n[B]\nk=2\n"},
        {"a commented-out key untouched", "[Step]\n;Speed=1\n", "Step", "Speed", "96",
         "[Step]\n;Speed=1\nSpeed=96\n"},
        {"a key before any section untouched", "Speed=1\n[Step]\n", "Step", "Speed", "96",
         "Speed=1\n[Step]\nSpeed=96\n"},

        {"new section at the end of the file", "[Step]\nPattern=2\n", "Sounds", "High", "x.wav",
         "[Step]\nPattern=2\n[Sounds]\nHigh=x.wav\n"},
        {"new section after a last line without line end", "[Step]\nPattern=2", "Sounds", "High",
         "x.wav", "[Step]\nPattern=2\n[Sounds]\nHigh=x.wav\n"},
        {"new section in a CRLF file", "[Step]\r\nPattern=2\r\n", "Sounds", "High", "x.wav",
         "[Step]\r\nPattern=2\r\n[Sounds]\r\nHigh=x.wav\r\n"},
        {"new section in an empty file", "", "Sounds", "High", "x.wav", "[Sounds]\nHigh=x.wav\n"},
        {"a '[' line without ']' is no section", "[Step\nSpeed=1\n", "Step", "Speed", "96",
         "[Step\nSpeed=1\n[Step]\nSpeed=96\n"},
    };
    // Each case checks the exact bytes, then that a fresh read returns the value with its blanks
    // trimmed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(file_, c.before);
        ASSERT_TRUE(Profile().WriteString(c.section, c.key, c.value));
        EXPECT_EQ(Slurp(file_), c.after);
        // Trims spaces and tabs the way the file stores values. For " 96 ", first is 1 and the
        // last non-blank is at 2, so substr(1, 2) gives "96". An all-blank value becomes "".
        const std::string value = c.value;
        const std::size_t first = value.find_first_not_of(" \t");
        const std::string stored =
            first == std::string::npos
                ? ""
                : value.substr(first, value.find_last_not_of(" \t") + 1 - first);
        EXPECT_EQ(Profile().ReadString(c.section, c.key, kFallback), stored) << "reads back";
    }
}

// Editors that save UTF-8 with a byte-order mark put it in front of the first section line. That
// section must still be found (or a save would add a second one), and the mark must survive a
// write without spreading to files that had none.
TEST_F(ProfileFileByteOrderMark, IsReadPastAndKeptOnWrite) {
    // The three mark bytes count only at the very start of the file. There they are skipped for
    // reading and left in place for writing; anywhere else, or as a partial or repeated mark, they
    // are ordinary text.
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nothing: no file
        std::string speed;                  // what Step/Speed reads
        std::string after;                  // the file after writing Step/Speed=96
    };
    // When the file is only the mark, the new section follows the mark directly, because the mark
    // ends no line. After "[Other]" with no line end, a "\n" is added first.
    const Case cases[] = {
        {"the first section follows the mark", mark + "[Step]\nSpeed=120\n", "120",
         mark + "[Step]\nSpeed=96\n"},
        {"a new key in the first section", mark + "[Step]\r\nPattern=2\r\n[Sounds]\r\n", kFallback,
         mark + "[Step]\r\nPattern=2\r\nSpeed=96\r\n[Sounds]\r\n"},
        {"blanks after the mark", mark + " \t[ step ]\nSpeed = 1\n", "1",
         mark + " \t[ step ]\nSpeed = 96\n"},
        {"a comment after the mark", mark + ";Speed=1\n[Step]\nSpeed=2\n", "2",
         mark + ";Speed=1\n[Step]\nSpeed=96\n"},
        {"a key after the mark stands before any section", mark + "Speed=1\n[Step]\n", kFallback,
         mark + "Speed=1\n[Step]\nSpeed=96\n"},
        {"a file that is only the mark", mark, kFallback, mark + "[Step]\nSpeed=96\n"},
        {"the mark and a line without line end", mark + "[Other]", kFallback,
         mark + "[Other]\n[Step]\nSpeed=96\n"},
        {"a file without the mark gets none", "[Step]\nSpeed=1\n", "1", "[Step]\nSpeed=96\n"},
        {"nor does an empty file", "", kFallback, "[Step]\nSpeed=96\n"},
        {"nor a new one", std::nullopt, kFallback, "[Step]\nSpeed=96\n"},
        {"the mark later in the file is text", "[Other]\n" + mark + "[Step]\nSpeed=1\n",
         kFallback, "[Other]\n" + mark + "[Step]\nSpeed=1\n[Step]\nSpeed=96\n"},
        {"so is a second mark", mark + mark + "[Step]\nSpeed=1\n", kFallback,
         mark + mark + "[Step]\nSpeed=1\n[Step]\nSpeed=96\n"},
        {"half a mark is text", "\xEF\xBB[Step]\nSpeed=1\n", kFallback,
         "\xEF\xBB[Step]\nSpeed=1\n[Step]\nSpeed=96\n"},
    };
    // The file is deleted first, and only recreated when the case has text, so the nullopt case
    // starts with no file. Each case then reads, writes Speed=96, compares the bytes and reads
    // back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file_);
        if (c.before) Spit(file_, *c.before);
        EXPECT_EQ(Profile().ReadString("Step", "Speed", kFallback), c.speed);
        ASSERT_TRUE(Profile().WriteString("Step", "Speed", "96"));
        EXPECT_EQ(Slurp(file_), c.after);
        EXPECT_EQ(Profile().ReadString("Step", "Speed", kFallback), "96") << "reads back";
    }
}

// The file is hand-written: CRLF endings, comments, odd spacing, a line that is no key, text after
// a section's ']' and no final line end. Each of the three writes must change only its own spot.
TEST_F(ProfileFileWriting, AHandWrittenFileKeepsEveryByteButTheValuesWritten) {
    const std::string original =
        "; ZumbiraMetronome settings\r\n"
        "\r\n"
        "[step]\r\n"
        "  PATTERN = 3   \r\n"
        "\tSpeed\t=\t96\r\n"
        "Swing=60\r\n"
        "\r\n"
        "; sounds below\r\n"
        "[Sounds]  ; the click files\r\n"
        "High = /home/me/clicks/high one.wav\r\n"
        "a line that is no key\r\n"
        "[Extra]\r\n"
        "Anything=goes";
    Spit(file_, original);
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.ReadInteger("Step", "Pattern", 0), 3);
    EXPECT_EQ(profile.ReadString("Sounds", "High", ""), "/home/me/clicks/high one.wav");

    ASSERT_TRUE(profile.WriteInteger("Step", "Speed", 144));
    std::string expected = original;
    // "\t96" is three bytes, so the tab and old digits become "\t144", keeping the tab written
    // after '='.
    expected.replace(expected.find("\t96"), 3, "\t144");
    EXPECT_EQ(Slurp(file_), expected);

    ASSERT_TRUE(profile.WriteString("Sounds", "Low", "low.wav"));
    // The new key lands after the Sounds section's non-key line, right before "[Extra]", and takes
    // the file's CRLF ending.
    expected.insert(expected.find("[Extra]"), "Low=low.wav\r\n");
    EXPECT_EQ(Slurp(file_), expected);

    ASSERT_TRUE(profile.WriteBool("Color", "UseSystemColors", true));
    // The last line "Anything=goes" had no line end, so "\r\n" comes before the new section.
    expected += "\r\n[Color]\r\nUseSystemColors=1\r\n";
    EXPECT_EQ(Slurp(file_), expected);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.ini"});
}

// The save command writes its keys in this order into a file that does not exist yet; the file
// must come out grouped by section, each key in the order of its first write.
TEST_F(ProfileFileWriting, SavingTheDefaultsCreatesTheFileInTheOrderOfFirstWrites) {
    // The && chain stops at the first failed write, so the lambda is true only when all ten
    // succeed. Silent is written twice; the second write finds the key and changes it in place, so
    // it keeps its first position.
    const ProfileFile profile = Profile();
    auto save = [&](int pattern, int speed, bool silent, bool systemColors, const char* high) {
        return profile.WriteInteger("Step", "Pattern", pattern) &&
               profile.WriteInteger("Step", "Speed", speed) &&
               profile.WriteBool("Sounds", "Silent", silent) &&
               profile.WriteBool("Color", "UseSystemColors", systemColors) &&
               profile.WriteString("Sounds", "High", high) &&
               profile.WriteString("Sounds", "Low", "") &&
               profile.WriteBool("Sounds", "Silent", silent) &&
               profile.WriteBool("Sounds", "SystemBeep", false) &&
               profile.WriteInteger("Sounds", "HighFreq", 880) &&
               profile.WriteInteger("Sounds", "LowFreq", 440);
    };
    // Sounds keys written after the Color section was created still join Sounds, so the file stays
    // grouped by section.
    ASSERT_TRUE(save(2, 120, false, false, ""));
    EXPECT_EQ(Slurp(file_),
              "[Step]\nPattern=2\nSpeed=120\n"
              "[Sounds]\nSilent=0\nHigh=\nLow=\nSystemBeep=0\nHighFreq=880\nLowFreq=440\n"
              "[Color]\nUseSystemColors=0\n");
    // A second save over the existing file changes values only; no key moves and none is added.
    ASSERT_TRUE(save(258, 96, true, true, "beat.wav"));
    EXPECT_EQ(Slurp(file_),
              "[Step]\nPattern=258\nSpeed=96\n"
              "[Sounds]\nSilent=1\nHigh=beat.wav\nLow=\nSystemBeep=0\nHighFreq=880\nLowFreq=440\n"
              "[Color]\nUseSystemColors=1\n");
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.ini"});
}

// The file starts missing. The first write creates "[S]\nk=...", and each later one replaces that
// same value, so the whole file is always one key.
TEST_F(ProfileFileWriting, IntegersAndBooleansAreWrittenAsDecimalText) {
    const ProfileFile profile = Profile();
    const std::pair<std::function<bool()>, const char*> cases[] = {
        {[&] { return profile.WriteInteger("S", "k", 258); }, "258"},
        {[&] { return profile.WriteInteger("S", "k", -1); }, "-1"},
        {[&] { return profile.WriteInteger("S", "k", INT32_MIN); }, "-2147483648"},
        {[&] { return profile.WriteInteger("S", "k", INT32_MAX); }, "2147483647"},
        {[&] { return profile.WriteBool("S", "k", true); }, "1"},
        {[&] { return profile.WriteBool("S", "k", false); }, "0"},
    };
    for (const auto& [write, text] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(write());
        EXPECT_EQ(Slurp(file_), "[S]\nk="s + text + "\n");
        // std::stoi of the written text gives the expected integer, so true must read back as 1
        // and false as 0.
        EXPECT_EQ(profile.ReadInteger("S", "k", 12345), std::stoi(text));
    }
}

// Writing Low after High each round keeps High off the last line. A ';', '[' or '=' after the
// key's '=' stays part of the value.
TEST_F(ProfileFileWriting, ValuesThatLookLikeSyntaxReadBackAsWritten) {
    const ProfileFile profile = Profile();
    for (const char* value : {"my click.wav", "back\\slash.wav", "a=b", "=", ";not a comment",
                              "[Not a section]", "'q'", "\"q\"", "日本語.wav", "tab\tinside"}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(profile.WriteString("Sounds", "High", value));
        ASSERT_TRUE(profile.WriteString("Sounds", "Low", "after"));
        EXPECT_EQ(profile.ReadString("Sounds", "High", kFallback), value);
        EXPECT_EQ(profile.ReadString("Sounds", "Low", kFallback), "after");
    }
}

// Refused are: a section that is empty, blank or holds ']'; a key that is empty or holds '=', or
// begins with '[' or ';'; and CR, LF or NUL in any part.
TEST_F(ProfileFileWriting, WhatCannotStandOnOneLineIsRefused) {
    struct Case {
        std::string section, key, value;
    };
    // The s suffix makes std::string keep the bytes after an embedded NUL; a plain literal would
    // end at the NUL.
    const Case cases[] = {
        {"", "k", "v"},     {" \t", "k", "v"},  {"a]b", "k", "v"},  {"S\n", "k", "v"},
        {"S", "", "v"},     {"S", "a=b", "v"},  {"S", "[k", "v"},   {"S", ";k", "v"},
        {"S", "k\r", "v"},  {"S", "k", "a\nb"}, {"S", "k", "a\rb"}, {"S", "k", "a\0b"s},
        {"S\0"s, "k", "v"},
    };
    const std::string original = "[S]\nk=old\n";
    Spit(file_, original);
    // A refused write must leave the existing file byte for byte and must not create new.ini.
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.section + "] " + c.key + "=" + c.value);
        EXPECT_FALSE(Profile().WriteString(c.section, c.key, c.value));
        EXPECT_EQ(Slurp(file_), original);
        EXPECT_FALSE(ProfileFile(dir_ / "new.ini").WriteString(c.section, c.key, c.value));
    }
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.ini"});
}

// A new file gets mode 0666 with the umask bits removed: 022 gives 0644, 077 gives 0600, 027 gives
// 0640 and 002 gives 0664. The umask is process-wide, so it is restored before any assertion can
// return early.
TEST_F(ProfileFileWriting, TheFirstWriteCreatesTheFileAsAnyNewFileIsCreated) {
    for (const auto& [mask, mode] :
         {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {027, 0640}, {002, 0664}}) {
        SCOPED_TRACE(mask);
        fs::remove(file_);
        const mode_t previous = ::umask(mask);
        const bool written = Profile().WriteString("Sounds", "High", "x.wav");
        ::umask(previous);
        ASSERT_TRUE(written);
        EXPECT_EQ(Slurp(file_), "[Sounds]\nHigh=x.wav\n");
        EXPECT_EQ(ModeOf(file_), mode);
    }
}

// An existing file keeps its mode across a write, even modes a umask could never give a new file,
// such as 0604 or the executable 0755.
TEST_F(ProfileFileWriting, AReplacedFileKeepsItsPermissions) {
    for (const mode_t mode : {0600, 0640, 0604, 0664, 0755}) {
        SCOPED_TRACE(mode);
        Spit(file_, "[Step]\nSpeed=1\n");
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        ASSERT_TRUE(Profile().WriteInteger("Step", "Speed", 2));
        EXPECT_EQ(ModeOf(file_), mode);
        EXPECT_EQ(Profile().ReadInteger("Step", "Speed", 0), 2);
    }
}

// The relative link target is resolved from the link's own folder. After the write the link must
// still be a link, the target must hold the new text, and no temporary file may remain beside the
// target.
TEST_F(ProfileFileWriting, WritingThroughASymbolicLinkKeepsTheLink) {
    fs::create_directory(dir_ / "real");
    const fs::path real = dir_ / "real" / "settings.ini";
    Spit(real, "[Step]\nSpeed=1\n");
    fs::create_symlink("real/settings.ini", file_);
    ASSERT_TRUE(Profile().WriteInteger("Step", "Speed", 2));
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(Slurp(real), "[Step]\nSpeed=2\n");
    EXPECT_EQ(Entries(dir_ / "real"), std::vector<std::string>{"settings.ini"});
}

// A writer that truncated and rewrote the file in place would let readers see it short or empty;
// they then miss the key that stands at its end.
TEST_F(ProfileFileWriting, ReadersNeverSeeAHalfWrittenFile) {
    // About 20000 filler lines make the file nearly a megabyte, so each write takes a while. The
    // key [Tail]/End sits at the very end, where a short or empty file would lose it.
    std::string text = "[Step]\nSpeed=0\n";
    for (int i = 0; i < 20000; ++i) text += "; filler line to make the write take a while\n";
    text += "[Tail]\nEnd=yes\n";
    Spit(file_, text);
    constexpr int kWrites = 40;
    std::atomic<bool> done{false};
    std::atomic<int> failedWrites{0};
    // One thread writes Speed from 1 to 40 while this thread keeps reading with fresh objects.
    // Speed must always read as a number from 0 to 40, and -1 marks a missing key.
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i) {
            if (!Profile().WriteInteger("Step", "Speed", i)) ++failedWrites;
        }
        done = true;
    });
    int torn = 0, badSpeed = 0, reads = 0;
    while (!done) {
        ++reads;
        if (Profile().ReadString("Tail", "End", "torn") != "yes") ++torn;
        const int speed = Profile().ReadInteger("Step", "Speed", -1);
        if (speed < 0 || speed > kWrites) ++badSpeed;
    }
    writer.join();
    EXPECT_EQ(failedWrites, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(badSpeed, 0) << "of " << reads << " reads";
    // After all writes the last value, 40, must stand, and no temporary file may be left.
    EXPECT_EQ(Profile().ReadInteger("Step", "Speed", -1), kWrites);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.ini"});
}

// A writer killed at any moment (power cut, SIGKILL, a crash) leaves the file whole: the text
// before its last write or after it, never anything in between. The writer runs in a child
// process that rewrites one value, then a growing one, over and over; it is killed after a
// random delay, many times.
TEST_F(ProfileFileWriting, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    // The file is a fixed head, a Speed line and a fixed tail of over 10 KB. So the only valid
    // texts are head + "Speed=" + digits + "\n" + tail.
    std::string head = "; the metronome's settings\n[Step]\nPattern=2\n";
    std::string tail = "[Sounds]\nSilent=0\nHigh=click.wav\n";
    for (int i = 0; i < 200; ++i) tail += "; padding so that a write is more than one block\n";
    tail += "[Color]\nUseSystemColors=1\n";
    Spit(file_, head + "Speed=0\n" + tail);
    constexpr int kKills = 300;
    // A fixed seed makes the kill delays, from 0 to 4000 microseconds, the same on every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    int whole = 0, killedWhileWriting = 0, lastSpeed = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // The child never leaves its loop, so only SIGKILL ends it. Each child starts at the last
        // speed seen plus one, so a completed write always raises the value.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each write changes the file's length too, so a torn file shows in its text.
            for (int speed = lastSpeed + 1;; ++speed) {
                (void)ProfileFile(file_).WriteString("Step", "Speed", std::to_string(speed));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Every child should die by the signal; an exit of any other kind would mean the loop had
        // stopped.
        if (WIFSIGNALED(status)) ++killedWhileWriting;
        const std::string text = Slurp(file_);
        // The text must be the template with a whole number for Speed.
        ASSERT_TRUE(text.starts_with(head + "Speed=")) << "after kill " << kill << ":\n" << text;
        ASSERT_TRUE(text.ends_with("\n" + tail)) << "after kill " << kill;
        // 6 is the length of "Speed=", and the final 1 is the newline before the tail. For head +
        // "Speed=17\n" + tail, the length is the total minus head, 6, tail and 1, which is 2,
        // giving "17".
        const std::string value =
            text.substr(head.size() + 6, text.size() - head.size() - 6 - tail.size() - 1);
        ASSERT_FALSE(value.empty());
        ASSERT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
        const int speed = std::stoi(value);
        // A value below the last one seen would mean a write that had completed was lost.
        ASSERT_GE(speed, lastSpeed) << "a write went backwards";
        lastSpeed = speed;
        ++whole;
    }
    EXPECT_EQ(whole, kKills);
    EXPECT_EQ(killedWhileWriting, kKills);
    // lastSpeed is the last value seen whole, so it counts the writes that completed over all the
    // children.
    std::printf("%d kills, %d writes completed in all\n", kKills, lastSpeed);
    // Each killed writer may leave its temporary file; the next write clears them away.
    ASSERT_TRUE(Profile().WriteString("Step", "Speed", "1"));
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(Profile().ReadString("Color", "UseSystemColors", ""), "1");
}

// Three setups in which a write cannot succeed: the folder cannot take a new file, the file is
// read-only, or the file cannot be read.
TEST_F(ProfileFileFailures, RefusedWritesLeaveTheFileAsItWasAndNoTemporaryFile) {
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
    };
    const Case cases[] = {
        {"folder that cannot be written", 0555, 0666},
        {"file made read-only", 0777, 0444},
        {"file that cannot be read", 0777, 0222},
    };
    // The probe child only drops privileges and answers true. nullopt means the switch to the
    // unprivileged user failed, and then the permission checks below could not be tested.
    if (!AnswerFromChild([] { return true; }, /*unprivileged=*/true)) {
        GTEST_SKIP() << "no unprivileged user to run the writes as";
    }
    const std::string original = "; hand-made\n[Step]\nSpeed=120\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir_ / "folder";
        const fs::path file = folder / "settings.ini";
        fs::create_directory(folder);
        Spit(file, original);
        ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        // mkdtemp made dir_ 0700. Opening it to 0755 lets the unprivileged child reach the folder,
        // so the failure comes from the modes under test.
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);

        const auto written = AnswerFromChild(
            [&] {
                const ProfileFile profile(file);
                // The second write is tried only when the first fails, and both must fail: one
                // changes an existing key, the other adds a section.
                return profile.WriteInteger("Step", "Speed", 60) ||
                       profile.WriteString("Sounds", "High", "x.wav");
            },
            /*unprivileged=*/true);
        ASSERT_TRUE(written.has_value()) << "the child could not run";
        EXPECT_FALSE(*written);

        // The test's own user restores the modes so it can read the file and list the folder.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        EXPECT_EQ(Slurp(file), original);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});
        fs::remove_all(folder);
    }
}

// Files may not grow past a size limit in the child: its write runs out of room half-way, as on
// a full disk.
TEST_F(ProfileFileFailures, AWriteThatRunsOutOfRoomLeavesTheOldFileWhole) {
    // The limit applies only inside the child, so the parent's later reads are unaffected.
    const std::string original = "[Sounds]\nHigh=old.wav\nLow=low.wav\n";
    Spit(file_, original);
    const auto written = AnswerFromChild(
        [&] {
            ::signal(SIGXFSZ, SIG_IGN);
            // 4096 bytes is far below the 100000-byte value, so the write must run out of room
            // part-way. Ignoring SIGXFSZ makes that an error the writer sees instead of the end of
            // the process. If setrlimit fails, exit code 4 turns into nullopt.
            const rlimit limit{4096, 4096};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(4);
            return Profile().WriteString("Sounds", "High", std::string(100000, 'h'));
        },
        /*unprivileged=*/false);
    ASSERT_TRUE(written.has_value()) << "the child could not run";
    EXPECT_FALSE(*written);
    EXPECT_EQ(Slurp(file_), original);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.ini"});
}

TEST_F(ProfileFileFailures, AWriteIntoAMissingFolderFails) {
    // The write must fail without creating the missing folder.
    const fs::path file = dir_ / "no-such-folder" / "settings.ini";
    EXPECT_FALSE(ProfileFile(file).WriteString("Sounds", "High", "x.wav"));
    EXPECT_FALSE(fs::exists(file.parent_path()));
}

// A named pipe must not block the caller waiting for a writer; neither it nor a folder is
// replaced by a regular file.
TEST_F(ProfileFileFailures, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
    // A pipe with no writer would block an open for reading. The write must fail for both the pipe
    // and the folder, and neither may be replaced.
    const fs::path pipe = dir_ / "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path folder = dir_ / "folder.ini";
    fs::create_directory(folder);
    for (const fs::path& path : {pipe, folder}) {
        SCOPED_TRACE(path.filename());
        const ProfileFile profile(path);
        EXPECT_EQ(profile.ReadInteger("Step", "Speed", 120), 120);
        EXPECT_FALSE(profile.WriteInteger("Step", "Speed", 60));
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"folder.ini", "pipe.ini"}));
}

TEST_F(ProfileFileOddInput, RandomBytesAreReadAndKeptOnWrite) {
    // Fixed seeds give 256 KiB of the same random bytes on every run. The test expects Sounds/High
    // and Step/Speed to be absent from them.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string bytes(256 * 1024, '\0');
        for (char& byte : bytes) byte = char(random() & 0xFF);
        Spit(file_, bytes);
        const ProfileFile profile = Profile();
        EXPECT_EQ(profile.ReadString("Sounds", "High", kFallback), kFallback);
        EXPECT_EQ(profile.ReadInteger("Step", "Speed", 120), 120);
        // The write may only append: the original bytes must come first, followed by at most 32
        // bytes. "\n[Sounds]\nHigh=x.wav\n" is 21 bytes.
        ASSERT_TRUE(profile.WriteString("Sounds", "High", "x.wav"));
        const std::string after = Slurp(file_);
        EXPECT_EQ(after.compare(0, bytes.size(), bytes), 0) << "the original bytes come first";
        EXPECT_LE(after.size(), bytes.size() + 32);
        EXPECT_EQ(profile.ReadString("Sounds", "High", kFallback), "x.wav");
    }
}

TEST_F(ProfileFileOddInput, NulBytesAreOrdinaryBytes) {
    // The s suffix keeps every NUL. "Pat\0tern" is not Pattern, so Pattern=2 is found. High's
    // value "a\0b" reads back with its NUL but is no integer.
    const std::string original = "\0\0\0\n[Step]\n\0=\0\nPat\0tern=1\nPattern=2\nHigh=a\0b\n"s;
    Spit(file_, original);
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.ReadInteger("Step", "Pattern", 0), 2);
    EXPECT_EQ(profile.ReadString("Step", "High", kFallback), "a\0b"s);
    EXPECT_EQ(profile.ReadInteger("Step", "High", 7), 7);
    ASSERT_TRUE(profile.WriteInteger("Step", "Pattern", 5));
    std::string expected = original;
    // "Pattern=2" is nine bytes, and only its digit changes; every NUL elsewhere must survive.
    expected.replace(expected.find("Pattern=2"), 9, "Pattern=5");
    EXPECT_EQ(Slurp(file_), expected);
}

TEST_F(ProfileFileOddInput, ExtremelyLongLines) {
    // mega is one MiB of 'x'. A long value reads back cut to 2047 bytes.
    const std::string mega(1 << 20, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::int32_t pattern;  // what Step/Pattern reads, 99 when missing
        std::string high;      // what Step/High reads
        const char* added;     // what writing Step/Speed adds at the end
    };
    // "[Step]" followed by mega with no line end still opens Step, since text after ']' is
    // allowed. Pattern is then missing (99), and the write adds "\nSpeed=60\n". A lone long line
    // is no section, so the write adds a line end and a new [Step].
    const Case cases[] = {
        {"a long line that is no key", "[Step]\n" + mega + "\nPattern=3\n", 3, kFallback,
         "Speed=60\n"},
        {"a long value", "[Step]\nHigh=" + mega + "\nPattern=3\n", 3, mega.substr(0, 2047),
         "Speed=60\n"},
        {"a long name", "[Step]\n" + mega + "=1\nPattern=3\n", 3, kFallback, "Speed=60\n"},
        {"a long '[' line without ']'", "[Step]\n" + std::string(1 << 20, '[') + "\nPattern=3\n", 3,
         kFallback, "Speed=60\n"},
        {"a long section line", "[Step]" + mega, 99, kFallback, "\nSpeed=60\n"},
        {"a long line without any line end", mega, 99, kFallback, "\n[Step]\nSpeed=60\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spit(file_, c.text);
        const ProfileFile profile = Profile();
        EXPECT_EQ(profile.ReadInteger("Step", "Pattern", 99), c.pattern);
        EXPECT_EQ(profile.ReadString("Step", "High", kFallback), c.high);
        ASSERT_TRUE(profile.WriteInteger("Step", "Speed", 60));
        // EXPECT_EQ would print both megabyte strings on a failure; a plain comparison prints only
        // the expression.
        EXPECT_TRUE(Slurp(file_) == c.text + c.added);
        EXPECT_EQ(profile.ReadInteger("Step", "Speed", 0), 60);
    }
}

TEST_F(ProfileFileOddInput, TenMegabyteFilesAreReadAndWrittenInOnePass) {
    std::string body;
    // 10 << 20 is 10485760 bytes. Reserving 11 MiB lets the key lines, about 16 bytes each, be
    // appended without reallocating. The loop makes about 650000 keys, so Key123456 exists.
    body.reserve(11 << 20);
    body += "[Step]\nPattern=1\n";
    for (int i = 0; body.size() < (10u << 20); ++i) body += "Key" + std::to_string(i) + "=value\n";
    const std::string original = body + "[Tail]\nEnd=yes\n";
    Spit(file_, original);
    const ProfileFile profile = Profile();
    EXPECT_EQ(profile.ReadString("Step", "Key123456", kFallback), "value");
    EXPECT_EQ(profile.ReadString("Tail", "End", kFallback), "yes");
    EXPECT_EQ(profile.ReadString("Step", "Missing", kFallback), kFallback);
    // End changes in place in the last section. Speed is then added at the end of Step, just
    // before "[Tail]".
    ASSERT_TRUE(profile.WriteString("Tail", "End", "no"));
    ASSERT_TRUE(profile.WriteString("Step", "Speed", "60"));
    EXPECT_EQ(Slurp(file_), body + "Speed=60\n[Tail]\nEnd=no\n");

    // Shapes that make a careless parser rescan the rest of the file on every line.
    const std::pair<const char*, std::string> shapes[] = {
        {"many sections",
         [] {
             std::string s;
             while (s.size() < (10u << 20)) s += "[a]\n";
             return s;
         }()},
        {"many empty lines", std::string(10u << 20, '\n')},
        {"many '[' lines",
         [] {
             std::string s;
             while (s.size() < (10u << 20)) s += "[\n";
             return s;
         }()},
        {"one line of '['", std::string(10u << 20, '[')},
    };
    // Each shape is written over the previous one and must read as missing, accept the write and
    // read it back through the same object.
    for (const auto& [what, text] : shapes) {
        SCOPED_TRACE(what);
        Spit(file_, text);
        EXPECT_EQ(profile.ReadString("a", "k", kFallback), kFallback);
        ASSERT_TRUE(profile.WriteString("a", "k", "v"));
        EXPECT_EQ(profile.ReadString("a", "k", kFallback), "v");
    }
}

}  // namespace
