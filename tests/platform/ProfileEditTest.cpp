// SPDX-License-Identifier: GPL-3.0-or-later
// Several writes to one profile file in one edit: the file comes out as after the same writes
// one by one, a refused write ends the edit with the writes before it, and the file is read when
// the edit is committed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ProfileFile.h"

namespace {

namespace fs = std::filesystem;
using platform::ProfileEdit;
using platform::ProfileFile;

std::optional<std::string> Contents(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetContents(const fs::path& path, const std::optional<std::string>& text) {
    fs::remove(path);
    if (text) std::ofstream(path, std::ios::binary) << *text;
}

// The keys of the save-as-default command in its order, with Silent written twice, through
// either a ProfileFile (one replacement each) or a ProfileEdit.
template <typename Writer>
void WriteDefaults(Writer& writer) {
    (void)writer.WriteInteger("Step", "Pattern", 258);
    (void)writer.WriteInteger("Step", "Speed", 96);
    (void)writer.WriteBool("Sounds", "Silent", true);
    (void)writer.WriteBool("Color", "UseSystemColors", true);
    (void)writer.WriteString("Sounds", "High", " beat.wav ");
    (void)writer.WriteString("Sounds", "Low", "");
    (void)writer.WriteBool("Sounds", "Silent", true);
    (void)writer.WriteBool("Sounds", "SystemBeep", false);
    (void)writer.WriteInteger("Sounds", "HighFreq", -1);
    (void)writer.WriteInteger("Sounds", "LowFreq", 440);
}

class ProfileEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zumbira-edit-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.ini";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path dir_;
    fs::path file_;
};

TEST_F(ProfileEditTest, LeavesTheFileAsTheSameWritesOneByOneWould) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::optional<std::string> starts[] = {
        std::nullopt,
        "",
        mark,
        mark + "[Step]\r\nPattern=2\r\n",
        "; mine\r\n\r\n[sounds]\r\n  high = old.wav \r\nOwn=kept\r\n\r\n[STEP]\r\nspeed=1\r\n",
        "[Color]\nUseSystemColors=0\n[Sounds]\nLowFreq=1\n[Step]\nSpeed=1\n[Sounds]\nHigh=x\n",
        "[Sounds]\nSilent=0",
        "stray line\n[Step",
    };
    const fs::path oneByOne = dir_ / "one-by-one.ini";
    for (const auto& start : starts) {
        SCOPED_TRACE(start.value_or("(no file)"));
        SetContents(oneByOne, start);
        SetContents(file_, start);
        const ProfileFile single(oneByOne);
        WriteDefaults(single);
        ProfileEdit edit(file_);
        WriteDefaults(edit);
        ASSERT_TRUE(edit.Commit());
        EXPECT_EQ(Contents(file_), Contents(oneByOne));
    }
}

TEST_F(ProfileEditTest, ARefusedWriteEndsTheEditWithTheWritesBeforeIt) {
    struct Write {
        const char* section;
        const char* key;
        const char* value;
        bool accepted;
    };
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nothing: no file
        std::vector<Write> writes;
        bool committed;
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"refused in the middle",
         "; mine\n[Step]\nPattern=2\n",
         {{"Step", "Pattern", "3", true},
          {"Sounds", "Silent", "1", true},
          {"Sounds", "High", "a\nb", false},
          {"Sounds", "Low", "x", false},
          {"Step", "Speed", "96", false}},
         false,
         "; mine\n[Step]\nPattern=3\n[Sounds]\nSilent=1\n"},
        {"refused first: the file is not replaced",
         "[Step]\nPattern=2\n",
         {{"Step", "Pattern=", "3", false}, {"Step", "Speed", "96", false}},
         false,
         "[Step]\nPattern=2\n"},
        {"refused first: no file is created",
         std::nullopt,
         {{"Step]", "Pattern", "3", false}, {"Step", "Speed", "96", false}},
         false,
         std::nullopt},
        {"nothing written: no file is created", std::nullopt, {}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetContents(file_, c.before);
        ProfileEdit edit(file_);
        for (const Write& write : c.writes) {
            EXPECT_EQ(edit.WriteString(write.section, write.key, write.value), write.accepted)
                << write.key;
        }
        EXPECT_EQ(edit.Commit(), c.committed);
        EXPECT_EQ(Contents(file_), c.after);
        EXPECT_EQ(fs::directory_iterator(dir_) == fs::directory_iterator(), !c.after)
            << "no temporary file is left";
    }
}

// A refusal ends one edit, not the object: a save retried after it is written whole.
TEST_F(ProfileEditTest, AfterACommitTheEditStartsAnew) {
    ProfileEdit edit(file_);
    EXPECT_FALSE(edit.WriteString("Sounds", "High", "a\nb"));
    EXPECT_FALSE(edit.Commit());
    EXPECT_TRUE(edit.WriteString("Sounds", "High", "a.wav"));
    EXPECT_TRUE(edit.Commit());
    EXPECT_TRUE(edit.Commit()) << "nothing left to write";
    EXPECT_EQ(Contents(file_), "[Sounds]\nHigh=a.wav\n");
}

// The file is read when the edit is committed, so a change made by hand while the writes were
// being gathered is kept.
TEST_F(ProfileEditTest, TheFileIsReadWhenTheEditIsCommitted) {
    SetContents(file_, "[Step]\nSpeed=1\n");
    ProfileEdit edit(file_);
    ASSERT_TRUE(edit.WriteInteger("Step", "Pattern", 4));
    SetContents(file_, "; edited meanwhile\n[Step]\nSpeed=2\n");
    ASSERT_TRUE(edit.Commit());
    EXPECT_EQ(Contents(file_), "; edited meanwhile\n[Step]\nSpeed=2\nPattern=4\n");
}

// A folder where the file should be refuses the replacement, also to root.
TEST_F(ProfileEditTest, AFileThatCannotBeReplacedGetsNoneOfTheWrites) {
    fs::create_directory(file_);
    ProfileEdit edit(file_);
    WriteDefaults(edit);
    EXPECT_FALSE(edit.Commit());
    EXPECT_TRUE(fs::is_empty(file_));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
