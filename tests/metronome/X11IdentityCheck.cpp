// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X server: Xvfb, with Qt's xcb platform. Its window's WM_CLASS must
// name the desktop entry (its StartupWMClass), so that docks and task bars group the window with
// its launcher; its title stays the program's own; and it carries the icon. Read with xprop, as a
// window manager reads them. Skipped where Xvfb or the X11 tools are not installed.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kMetronome = QStringLiteral(ZUMBIRA_METRONOME);
const QString kDesktopEntry = QStringLiteral(ZUMBIRA_DESKTOP_ENTRY);
const QString kTitle = QStringLiteral("Pelmora 全画面メトロノーム");
constexpr int kStartMs = 20000;

// The quoted strings of an xprop line, in order: `WM_CLASS = "a", "b"` gives a and b.
QStringList QuotedStrings(const QString& line) {
    QStringList strings;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (const QRegularExpressionMatch& match : quoted.globalMatch(line)) {
        strings << match.captured(1);
    }
    return strings;
}

// The value of `key=` in the desktop entry, or "".
QString EntryValue(const QString& key) {
    QFile entry(kDesktopEntry);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    const QString prefix = key + '=';
    for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
    }
    return {};
}

}  // namespace

class X11IdentityCheck : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        for (const char* tool : {"Xvfb", "xprop", "xwininfo"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (Debian: xvfb, x11-utils)")
                                     .arg(QString::fromLatin1(tool))));
            }
        }
        QVERIFY(workDir_.isValid());
        // The server writes the number of a free display to the descriptor named.
        server_.start(QStringLiteral("Xvfb"),
                      {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
        QVERIFY(server_.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server_.canReadLine(), kStartMs);
        display_ = ':' + QString::fromLatin1(server_.readLine().trimmed());

        QProcessEnvironment environment = ToolEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // No sound device: no audio server, SDL's silent driver.
        environment.insert("PULSE_SERVER", "unix:/nonexistent/zumbira-no-server");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        metronome_.setProcessEnvironment(environment);
        // A folder without settings file and without the tone tool.
        metronome_.setWorkingDirectory(workDir_.path());
        metronome_.start(kMetronome, {});
        QVERIFY(metronome_.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!(window_ = FindWindow(kTitle)).isEmpty(), kStartMs);
    }
    void cleanupTestCase() {
        for (QProcess* process : {&metronome_, &server_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void windowClassIsTheDesktopEntrysId() {
        const QString id = QFileInfo(kDesktopEntry).completeBaseName();
        QCOMPARE(EntryValue(QStringLiteral("StartupWMClass")), id);
        // Instance and class; a dock matches the class with StartupWMClass.
        const QString line = Property(window_, "WM_CLASS");
        const QStringList wmClass = QuotedStrings(line);
        QVERIFY2(wmClass.size() == 2, qPrintable(line));
        QCOMPARE(wmClass.at(1), id);
    }

    void windowCarriesTheIcon() {
        QList<int> sizes;
        static const QRegularExpression header(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
        for (const QRegularExpressionMatch& match :
             header.globalMatch(Property(window_, "_NET_WM_ICON"))) {
            QCOMPARE(match.captured(1), match.captured(2));
            sizes << match.captured(1).toInt();
        }
        // Qt hands the window manager the sizes up to 128 pixels.
        for (int size : {16, 24, 32, 48, 64, 128}) {
            QVERIFY2(sizes.contains(size), qPrintable(QStringLiteral("%1 px").arg(size)));
        }
    }

  private:
    QProcessEnvironment ToolEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        // xprop writes UTF-8 text as it is only under a UTF-8 locale.
        environment.insert("LC_ALL", "C.UTF-8");
        return environment;
    }

    QString Run(const QString& tool, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(ToolEnvironment());
        process.start(tool, arguments);
        if (!process.waitForFinished(10000)) return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The value line xprop prints for one property of a window.
    QString Property(const QString& window, const char* name) const {
        return Run(QStringLiteral("xprop"), {"-id", window, "-notype", QString::fromLatin1(name)});
    }

    // The id of the top-level window with this title, or "".
    QString FindWindow(const QString& title) const {
        static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "),
                                              QRegularExpression::MultilineOption);
        const QString tree = Run(QStringLiteral("xwininfo"), {"-root", "-children"});
        for (const QRegularExpressionMatch& match : child.globalMatch(tree)) {
            const QString window = match.captured(1);
            if (QuotedStrings(Property(window, "_NET_WM_NAME")) == QStringList{title}) {
                return window;
            }
        }
        return {};
    }

    QTemporaryDir workDir_;
    QProcess server_;
    QProcess metronome_;
    QString display_;
    QString window_;
};

QTEST_GUILESS_MAIN(X11IdentityCheck)

#include "X11IdentityCheck.moc"
