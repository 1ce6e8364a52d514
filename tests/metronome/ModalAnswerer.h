// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Test fixture: answers modal windows from inside their own event loops. The first step is
// tried on the active modal window, if any, until it returns true (done); then the next step
// waits for its window. Pending() tells how many steps were never done.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ModalAnswerer : public QObject {
  public:
    using Step = std::function<bool(QWidget* modal)>;

    explicit ModalAnswerer(std::deque<Step> steps) : steps_(std::move(steps)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && !steps_.empty() && steps_.front()(modal)) steps_.pop_front();
        });
        timer_.start();
    }
    std::size_t Pending() const { return steps_.size(); }

  private:
    std::deque<Step> steps_;
    QTimer timer_;
};
