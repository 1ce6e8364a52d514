// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/VersionInfoText.h"

#include <QCoreApplication>
#include <QFile>
#include <array>
#include <stdexcept>

#include "common/IntegerText.h"
#include "platform/VersionInfo.h"

namespace {

// The key index BuildVersionText reads; its declaration names the value it reads "FileVersion".
constexpr int kFileVersionKey = 3;

// A function-local static is built on first call, so the name can be set or read at any point in
// start-up. It stays empty until a test names a file.
QString& OverriddenFileName() {
    static QString fileName;
    return fileName;
}

}  // namespace

// Only the first matching removal rule applies. Example: old {Major,Minor,Release,Build} and
// written {Minor,Release,Build} drop Minor and Release and keep Build, giving {Build}. Removing
// Build from {Major,Minor,Release,Build,BuildSeparation} also drops BuildSeparation.
TVersionFormat ResolveVersionFormatWrite(TVersionFormat old, TVersionFormat written) {
    TVersionFormat result = written;
    if (old.Contains(vfMajor) && !written.Contains(vfMajor)) {
        result = written.Without(vfMinor).Without(vfRelease).With(vfBuild);
    } else if (old.Contains(vfMinor) && !written.Contains(vfMinor)) {
        result = written.Without(vfRelease);
    } else if (old.Contains(vfBuild) && !written.Contains(vfBuild)) {
        result = written.Without(vfBuildSeparation);
        // Removing Build from a set holding only Build and BuildSeparation would leave nothing.
        // Release takes its place, and the checks below turn it into {Major,Minor,Release}.
        if (result.Empty()) result = {vfRelease};
    }
    // This order lets one pass close the chain. BuildSeparation brings in Build, and Release
    // brings in Minor before Minor's own check adds Major.
    if (result.Contains(vfBuildSeparation)) result = result.With(vfBuild);
    if (result.Contains(vfRelease)) result = result.With(vfMinor);
    if (result.Contains(vfMinor)) result = result.With(vfMajor);
    return result;
}

QString GetVersionInfoValue(const QString& fileName, int keyIndex) {
    const platform::VersionInfoValue value = platform::ReadVersionInfoValue(
        QFile::encodeName(fileName).toStdString(),
        std::size_t(keyIndex < 0 ? platform::kVersionInfoKeys.size() : std::size_t(keyIndex)));
    switch (value.state) {
        case platform::VersionInfoState::None:
            return {};
        case platform::VersionInfoState::MissingTranslation:
            throw std::runtime_error("情報の取得に失敗しました");
        case platform::VersionInfoState::Present:
            break;
    }
    return QString::fromStdString(value.text);
}

QString VersionInfoFileName() {
    const QString& overridden = OverriddenFileName();
    // An empty override means no test named a file.
    return overridden.isEmpty() ? QCoreApplication::applicationFilePath() : overridden;
}

void SetVersionInfoFileName(const QString& fileName) { OverriddenFileName() = fileName; }

QString FormatVersionText(const QString& fileVersion, TVersionFormat format) {
    std::array<std::int32_t, 4> numbers{};
    QString rest = fileVersion;
    for (int i = 0; i < 3; ++i) {
        // With no dot left, the part before it is empty, which is no number.
        const qsizetype dot = rest.indexOf(u'.');
        const QString part = dot < 0 ? QString() : rest.left(dot);
        numbers[i] = StrToInt(part.toStdString());
        rest = rest.mid(dot + 1);
    }
    numbers[3] = StrToInt(rest.toStdString());

    QString text;
    if (format.Contains(vfMajor)) text = QString::number(numbers[0]);
    if (format.Contains(vfMinor)) text += u'.' + QString::number(numbers[1]);
    if (format.Contains(vfRelease)) text += u'.' + QString::number(numbers[2]);
    if (format.Contains(vfBuild)) {
        if (format.Contains(vfBuildSeparation) || text.isEmpty()) {
            if (!text.isEmpty()) text += u' ';
            text += QStringLiteral("Build ") + QString::number(numbers[3]);
        } else {
            text += u'.' + QString::number(numbers[3]);
        }
    }
    return text;
}

QString BuildVersionText(TVersionFormat format) {
    return FormatVersionText(GetVersionInfoValue(VersionInfoFileName(), kFileVersionKey), format);
}
