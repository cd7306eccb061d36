// A text label that reports clicks and the mouse entering and leaving it: the
// clickable texts of the controls bar.
#pragma once

#include <functional>

#include <QLabel>

class TControlLabel : public QLabel {
    Q_OBJECT

public:
    using THandler = std::function<void(QObject* sender)>;

    explicit TControlLabel(QWidget* parent = nullptr);

    int Tag = 0; //!< free for the owner (a custom control's index)
    THandler OnClick; //!< left button pressed and released over the label
    THandler OnMouseEnter;
    THandler OnMouseLeave;
    //! Handler failures go here (a reporter that shows them); null ignores them.
    std::function<void(const QString& message)> ReportFailure;
    //! Runs OnClick as a click does (keys, screen readers).
    void Click() { Run(OnClick); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    //! Enter and Space click a label that has the focus; the focus lights it up as the mouse does.
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void Run(const THandler& handler);
    bool FPressed = false;
};
