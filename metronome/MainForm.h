#pragma once
// The metronome's one window: full screen, the tempo and pattern controls along the top, the
// tempo bar down the left edge, and the lamps and pendulum bars filling the rest. It owns the
// click timer and connects the engine's indicators to its labels.
#include <QPoint>
#include <QWidget>
#include <memory>
#include <vector>

class QCloseEvent;
class QRadioButton;
class TIndicatorPainter;
class TLabelIndicator;
class TMMTimer10;

namespace Ui {
class T_frmMain;
}

class T_frmMain : public QWidget {
    Q_OBJECT

  public:
    // Needs the engine (ClickList). GUI thread, as everything here but tmrClickTimer.
    explicit T_frmMain(QWidget* parent = nullptr);
    ~T_frmMain() override;

    // The click timer; enabled exactly while the metronome runs.
    const TMMTimer10& ClickTimer() const { return *tmrClick; }
    // The engine's indicators in the order BuildCycle takes them: left and right accent lamps,
    // left and right lamps, left and right bars.
    std::vector<const TLabelIndicator*> Indicators() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void ApplyLayoutLook();
    void AnchorChildren();

    void acnStartStopExecute();
    void acnExitExecute();
    void btnStartClick();
    void shpOffButton2MouseUp(Qt::MouseButton button, QPoint globalPos);
    // The timer's event: one click. Timer thread while running; the GUI thread for the first
    // click of a start.
    void tmrClickTimer();

    void FocusTempoEdit();
    bool CycleUsesIndicators() const;

    std::unique_ptr<Ui::T_frmMain> ui;
    TIndicatorPainter* painter_ = nullptr;
    std::unique_ptr<TLabelIndicator> lblLeft1stIndicator;
    std::unique_ptr<TLabelIndicator> lblRight1stIndicator;
    std::unique_ptr<TLabelIndicator> lblLeftIndicator;
    std::unique_ptr<TLabelIndicator> lblRightIndicator;
    std::unique_ptr<TLabelIndicator> lblLeftBarIndicator;
    std::unique_ptr<TLabelIndicator> lblRightBarIndicator;
    // The ten pattern buttons; index = pattern number.
    std::vector<QRadioButton*> StepButtons;
    // Declared last so that it goes first: no click may run while the indicators are destroyed.
    std::unique_ptr<TMMTimer10> tmrClick;
};
