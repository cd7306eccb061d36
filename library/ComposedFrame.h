// The last picture a host-drawn display gave its host, whole (the view's frame
// with the captions, controls bar and scroll bars around it). A read of a
// display whose frame and chrome did not change copies it instead of painting
// the widget tree again; the chrome counts as changed once any widget of the
// tree asked to be repainted (Qt then sends the top-level an update request).
#pragma once

#include <cstdint>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

class TComposedFrame : public QObject {
public:
    //! Watches Display (a top-level widget) for repaint requests. Display thread only.
    explicit TComposedFrame(QWidget* display);
    //! Copies the kept picture into Target when it has Target's size and format, was composed
    //! around the view frame FrameKey and nothing asked for a repaint since. False otherwise
    //! (Target is untouched).
    bool CopyKept(QImage& target, qint64 frameKey);
    //! Keeps Composed (just painted around the view frame FrameKey) for the next reads.
    void Keep(const QImage& composed, qint64 frameKey);
    //! Pictures composed (Keep calls) so far.
    std::uint64_t Compositions() const { return FCompositions; }
    //! Reads answered from the kept picture so far.
    std::uint64_t Copies() const { return FCopies; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FDisplay;
    QImage FKept;
    qint64 FFrameKey = 0;
    bool FStale = true;
    std::uint64_t FCompositions = 0;
    std::uint64_t FCopies = 0;
};
