// SPDX-License-Identifier: GPL-3.0-or-later
// The version line and its format set, and reading values through the library's lookup.
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/IntegerText.h"
#include "common/VersionInfoText.h"
#include "platform/VersionInfo.h"
#include "tests/platform/ElfFixture.h"
#include "tests/platform/ProcessTestSupport.h"

namespace {

const TVersionFormat kAll{vfMajor, vfMinor, vfRelease, vfBuild, vfBuildSeparation};

// Renders a format set as its member names in enum order, e.g. {vfMajor, vfBuild} gives "[Major
// Build ]", so a failed comparison prints readably.
std::string Show(TVersionFormat format) {
    static const char* const names[] = {"Major", "Minor", "Release", "Build", "BuildSeparation"};
    std::string text = "[";
    // Relies on the enum running contiguously from vfMajor to vfBuildSeparation, matching the
    // order of names.
    for (int part = vfMajor; part <= vfBuildSeparation; ++part) {
        if (format.Contains(TVersionFormatEnum(part))) text += std::string(names[part]) + " ";
    }
    return text + "]";
}

}  // namespace

TEST(VersionText, LinesForEachFormat) {
    struct Case {
        const char* fileVersion;
        TVersionFormat format;
        const char* line;
    };
    // Each part is read as an integer, so leading zeros drop ("01" gives 1), a leading space and
    // plus sign are accepted, and the hex forms "$A" and "0x10" give 10 and 16.
    const Case cases[] = {
        {"1.1.0.2", kDefaultVersionFormat, "1.1.0.2"},
        {"1.1.0.2", kAll, "1.1.0 Build 2"},
        {"1.1.0.2", {vfBuild}, "Build 2"},
        {"1.1.0.2", {vfBuild, vfBuildSeparation}, "Build 2"},
        {"1.1.0.2", {vfMajor, vfBuild}, "1.2"},
        {"1.1.0.2", {vfMajor}, "1"},
        {"1.1.0.2", {vfMajor, vfMinor}, "1.1"},
        {"1.1.0.2", {}, ""},
        {"01.02.003.0004", kDefaultVersionFormat, "1.2.3.4"},
        {" 1.+2.$A.0x10", kDefaultVersionFormat, "1.2.10.16"},
        {"-1.2.3.4", kDefaultVersionFormat, "-1.2.3.4"},
    };
    for (const Case& c : cases) {
        // The version text and the shown format label each failure, since one loop covers all
        // cases.
        EXPECT_EQ(FormatVersionText(QString::fromUtf8(c.fileVersion), c.format).toStdString(),
                  c.line)
            << c.fileVersion << " " << Show(c.format);
    }
}

TEST(VersionText, AVersionThatIsNotFourNumbersFails) {
    struct Case {
        const char* fileVersion;
        const char* message;
    };
    // Each message quotes the part that failed to convert; in "1.1.0.2.5" the fourth part keeps
    // the rest after the third dot, "2.5".
    const Case cases[] = {
        {"1.1.0", "'' は整数ではありません"},  // no third dot: the third part is empty
        {"", "'' は整数ではありません"},           {"1.1.0.2.5", "'2.5' は整数ではありません"},
        {"1.a.0.2", "'a' は整数ではありません"},   {"1..0.2", "'' は整数ではありません"},
        {"1.1.0.2 ", "'2 ' は整数ではありません"},
    };
    for (const Case& c : cases) {
        try {
            FormatVersionText(QString::fromUtf8(c.fileVersion), kDefaultVersionFormat);
            // Reached only if no exception was thrown, which turns a silent success into a
            // failure.
            ADD_FAILURE() << "no error for \"" << c.fileVersion << '"';
        } catch (const EConvertError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.fileVersion;
        }
    }
}

TEST(VersionText, WritingTheFormatKeepsItConsistent) {
    struct Case {
        TVersionFormat old;
        TVersionFormat written;
        TVersionFormat stored;
    };
    const TVersionFormat initial = kDefaultVersionFormat;
    const TVersionFormat threeParts{vfMajor, vfMinor, vfRelease};
    // Writes are normalised, not stored as given: removing Major from the default leaves only
    // Build, and an empty set falls back to the three-part form.
    const Case cases[] = {
        {initial, initial.Without(vfMajor), {vfBuild}},
        {initial, initial.Without(vfMinor), {vfMajor, vfBuild}},
        {initial, initial.Without(vfBuild), threeParts},
        {initial, {vfRelease}, {vfBuild}},
        {initial, initial.Without(vfBuild).With(vfBuildSeparation), threeParts},
        {{vfBuild}, {}, threeParts},
        {{vfBuild}, {vfRelease, vfBuild}, initial},
        {threeParts, threeParts.With(vfBuildSeparation), kAll},
        {initial, initial, initial},
    };
    for (const Case& c : cases) {
        // Sets are compared through Show so a mismatch lists names rather than raw bits.
        EXPECT_EQ(Show(ResolveVersionFormatWrite(c.old, c.written)), Show(c.stored))
            << "from " << Show(c.old) << " writing " << Show(c.written);
    }
}

TEST(VersionText, LookupStates) {
    process_test::ScratchDir dir;
    const auto good = dir.path() / "good";
    // Builds a fixture file in a scratch folder that holds the two strings read below.
    elf_fixture::WriteVersionFile(
        good, {{"ProductName", "Pelmora 全画面メトロノーム"}, {"FileVersion", "1.1.0.2"}});
    const auto damaged = dir.path() / "damaged";
    auto bytes = elf_fixture::Read(good);
    elf_fixture::Write(damaged, bytes);
    {
        // Cut the block's first string short by claiming a longer block than the section.
        const auto section =
            platform::FindElfSection(damaged.string(), platform::kVersionSectionName);
        ASSERT_TRUE(section);
        // Only the copy at damaged is changed; the good file keeps the original bytes.
        bytes[section->offset + 4] += 1;
        elf_fixture::Write(damaged, bytes);
    }
    // Covers three results: a value found, an unknown index or missing file giving an empty
    // string, and a damaged block throwing.
    EXPECT_EQ(GetVersionInfoValue(QString::fromStdString(good.string()), 9),
              QStringLiteral("Pelmora 全画面メトロノーム"));
    EXPECT_EQ(GetVersionInfoValue(QString::fromStdString(good.string()), 1), QString());
    EXPECT_EQ(GetVersionInfoValue(QString::fromStdString((dir.path() / "none").string()), 9),
              QString());
    try {
        GetVersionInfoValue(QString::fromStdString(damaged.string()), 9);
        ADD_FAILURE() << "a damaged block read without error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "情報の取得に失敗しました");
    }

    SetVersionInfoFileName(QString::fromStdString(good.string()));
    EXPECT_EQ(BuildVersionText({vfMajor, vfBuild}), QStringLiteral("1.2"));
    // Clears the global file name so the fixture path set above does not reach later tests.
    SetVersionInfoFileName(QString());
}
