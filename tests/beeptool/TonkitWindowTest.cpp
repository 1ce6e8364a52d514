// SPDX-License-Identifier: GPL-3.0-or-later
// The beep tool's window, offscreen, with a recording beep player: Enter and "Beep!", the
// error box for bad values, Esc, closing while a beep sounds, and the About box.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <tuple>
#include <vector>

#include "beeptool/MainUnit.h"
#include "common/PMVGUICommonAboutForm.h"

namespace {

// Records beeps; while held, a beep lasts until released, as a long one would.
class FakePlayer {
  public:
    // The returned callable records the beep and wakes waiters, then blocks on the worker thread
    // while held_ is set. It captures this, so the FakePlayer must outlive every form given it; it
    // is a member of the test object.
    TForm1::TBeepPlayer Player() {
        return [this](std::uint32_t frequency, std::uint32_t length) {
            std::unique_lock lock(mutex_);
            beeps_.emplace_back(frequency, length);
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
        };
    }
    // Call before clicking, so the next beep blocks until Release.
    void Hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // Wakes a blocked beep, so the form's Beeping() can turn false.
    void Release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Returns a copy under the lock, because the player thread appends concurrently.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Beeps() {
        std::lock_guard lock(mutex_);
        return beeps_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> beeps_;
};

using Beeps = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Answers the next modal message box with OK, noting what it showed.
void AnswerNextBox(BoxSeen& seen) {
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size())};
        box->button(QMessageBox::Ok)->click();
    });
}

}  // namespace

class TonkitWindowTest : public QObject {
    Q_OBJECT

  private:
    // Shared by all slots, so tests note Beeps().size() first and look only at beeps added after
    // it.
    FakePlayer fake_;

    std::unique_ptr<TForm1> ShownForm() {
        auto form = std::make_unique<TForm1>(fake_.Player());
        form->show();
        // Keys go straight to the widgets, so being exposed is enough.
        std::ignore = QTest::qWaitForWindowExposed(form.get());
        return form;
    }
    static QLineEdit* Edit(TForm1& form, const char* name) {
        return form.findChild<QLineEdit*>(name);
    }
    // Waits for the worker thread's beep to come back to the window.
    static bool BeepOver(TForm1& form) {
        return QTest::qWaitFor([&] { return !form.Beeping(); });
    }

  private slots:
    void layout() {
        auto form = ShownForm();
        QCOMPARE(form->windowTitle(), QStringLiteral("Tonkit"));
        // The window keeps a fixed size of 169 by 89, with defaults of 440 and 1000.
        QCOMPARE(form->size(), QSize(169, 89));
        QCOMPARE(Edit(*form, "Edit1")->text(), QStringLiteral("440"));
        QCOMPARE(Edit(*form, "Edit2")->text(), QStringLiteral("1000"));
        auto* beep = form->findChild<QPushButton*>("Button1");
        QCOMPARE(beep->text(), QStringLiteral("Beep!"));
        QVERIFY(beep->isDefault());
        QCOMPARE(form->findChild<QPushButton*>("btnAbout")->focusPolicy(), Qt::ClickFocus);
    }

    // Return and keypad Enter both beep. "$14" is read as hexadecimal, so the second beep is
    // 440/20.
    void enterPressesBeepFromEitherEdit() {
        auto form = ShownForm();
        const std::size_t before = fake_.Beeps().size();
        Edit(*form, "Edit1")->setFocus();
        QTest::keyClick(Edit(*form, "Edit1"), Qt::Key_Return);
        QVERIFY(BeepOver(*form));
        Edit(*form, "Edit2")->setText(QStringLiteral("$14"));
        Edit(*form, "Edit2")->setFocus();
        QTest::keyClick(Edit(*form, "Edit2"), Qt::Key_Enter);
        QVERIFY(BeepOver(*form));
        const Beeps beeps = fake_.Beeps();
        QCOMPARE(Beeps(beeps.begin() + std::ptrdiff_t(before), beeps.end()),
                 (Beeps{{440, 1000}, {440, 20}}));
        QVERIFY(form->isVisible());
    }

    // Unlike the command line, where frequency 0 opens the window, the window rejects zero and
    // negative values with the error box.
    void badValuesShowTheErrorBox_data() {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("length");
        QTest::newRow("empty frequency") << ""
                                         << "1000";
        QTest::newRow("empty length") << "440"
                                      << "";
        QTest::newRow("letters") << "4x0"
                                 << "1000";
        QTest::newRow("too large") << "440"
                                   << "2147483648";
        QTest::newRow("zero frequency") << "0"
                                        << "1000";
        QTest::newRow("negative frequency") << "-440"
                                            << "1000";
        QTest::newRow("negative length") << "440"
                                         << "-1";
        QTest::newRow("length as a pattern of -1") << "440"
                                                   << "$FFFFFFFF";
    }
    void badValuesShowTheErrorBox() {
        QFETCH(QString, frequency);
        QFETCH(QString, length);
        auto form = ShownForm();
        const std::size_t before = fake_.Beeps().size();
        Edit(*form, "Edit1")->setText(frequency);
        Edit(*form, "Edit2")->setText(length);
        BoxSeen seen;
        AnswerNextBox(seen);
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QCOMPARE(seen.title, QStringLiteral("エラー"));
        QCOMPARE(seen.text,
                 QStringLiteral("周波数か、長さの値が異常です。\n有効な数値を入力して下さい"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        // A rejected value sounds nothing and leaves both edits as typed.
        QCOMPARE(fake_.Beeps().size(), before);
        QCOMPARE(Edit(*form, "Edit1")->text(), frequency);
        QCOMPARE(Edit(*form, "Edit2")->text(), length);
        QVERIFY(form->isVisible());
    }

    void escCloses_data() {
        QTest::addColumn<int>("modifiers");
        QTest::newRow("plain") << int(Qt::NoModifier);
        QTest::newRow("shift") << int(Qt::ShiftModifier);
        QTest::newRow("ctrl+alt") << int(Qt::ControlModifier | Qt::AltModifier);
    }
    // Esc closes whatever modifiers are held.
    void escCloses() {
        QFETCH(int, modifiers);
        auto form = ShownForm();
        Edit(*form, "Edit2")->setFocus();
        QTest::keyClick(Edit(*form, "Edit2"), Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
        QVERIFY(!form->isVisible());
    }

    // Holding keeps the 2147483647 ms beep going, so presses during it are ignored, and the window
    // hides while Beeping() is still true. Release and BeepOver let the worker finish before the
    // form is destroyed.
    void escEndsTheWindowWhileABeepSounds() {
        auto form = ShownForm();
        fake_.Hold();
        Edit(*form, "Edit2")->setText(QStringLiteral("2147483647"));
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(
            [&] { return !fake_.Beeps().empty() && fake_.Beeps().back().second == 2147483647u; }));
        QVERIFY(form->Beeping());
        // Busy beeping: another press does nothing.
        const std::size_t beeps = fake_.Beeps().size();
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QTest::keyClick(Edit(*form, "Edit1"), Qt::Key_Return);
        QCOMPARE(fake_.Beeps().size(), beeps);
        // Esc still ends the window at once, with the beep still sounding.
        QTest::keyClick(Edit(*form, "Edit1"), Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QVERIFY(form->Beeping());
        fake_.Release();
        QVERIFY(BeepOver(*form));
    }

    // Closing the window behaves like Esc: it hides at once while the beep stays held until
    // Release.
    void closeBoxEndsTheWindowWhileABeepSounds() {
        auto form = ShownForm();
        fake_.Hold();
        QTest::mouseClick(form->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return form->Beeping(); }));
        form->close();
        QVERIFY(!form->isVisible());
        fake_.Release();
        QVERIFY(BeepOver(*form));
    }

    // The lambda runs inside the About box's modal loop. Esc must leave this box open; btnClose
    // ends it. seen is set just before closing, so a failed QVERIFY above leaves it false.
    void aboutShowsTheSimpleBox() {
        auto form = ShownForm();
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto* about = qobject_cast<T_PMVGUICommonAboutForm*>(QApplication::activeModalWidget());
            QVERIFY(about != nullptr);
            QCOMPARE(about->parentWidget(), form.get());
            // This test program carries no version block, like the tool.
            QCOMPARE(about->windowTitle(), QStringLiteral(" のバージョン情報"));
            QCOMPARE(about->size(), QSize(494, 107));
            QTest::keyClick(about, Qt::Key_Escape);
            QVERIFY(about->isVisible());
            seen = true;
            about->findChild<QPushButton*>("btnClose")->click();
        });
        QTest::mouseClick(form->findChild<QPushButton*>("btnAbout"), Qt::LeftButton);
        QVERIFY(seen);
        QVERIFY(form->isVisible());
    }
};

// Creates the QApplication and runs each private slot in declaration order, feeding the _data rows
// to the slot of the same name.
QTEST_MAIN(TonkitWindowTest)
#include "TonkitWindowTest.moc"
