/*
 * Scopes one file load: the constructor opens a decoding channel and, only when it opened, locks
 * the main window and shows the progress window. The destructor undoes exactly that, freeing the
 * channel unless KeepChannel was called.
 */
#include "demos/common/AudioLoad.h"

#include <utility>

#include <QApplication>
#include <QProgressBar>

#include "demos/common/AudioDemoStart.h"
#include "demos/common/AudioDemoWindow.h"
#include "demos/common/FormProgress.h"

TAudioLoad::TAudioLoad(TAudioDemoWindow& window, const QString& fileName)
    : FWindow(window)
    , FChannel(OpenAudioFile(fileName, kDecodingModuleFlags, kDecodingStreamFlags))
{
    // When nothing opened the window is left untouched, and the destructor's matching check skips
    // the undo.
    if (FChannel == 0)
        return;
    // While reading, the progress window paints; the main window takes no input.
    FWindow.FLoading = true;
    FWindow.setEnabled(false);
    FWindow.Form2->ShowOverOwner();
}

TAudioLoad::~TAudioLoad()
{
    if (FChannel == 0)
        return;
    if (!FKeep)
        FreeAudioChannel(FChannel);
    FWindow.Form2->hide();
    FWindow.setEnabled(true);
    FWindow.FLoading = false;
}

sondrel::library::TLoadProgress TAudioLoad::Progress(std::function<void(std::int32_t percent)> step) const
{
    sondrel::library::TLoadProgress progress;
    progress.Report = [bar = FWindow.Form2->ProgressBar1, step = std::move(step)](std::int32_t percent) {
        // Only a changed percentage moves the bar and pumps events, so repeated reports of one
        // value cost little.
        if (percent != bar->value()) {
            bar->setValue(percent);
            if (step)
                step(percent);
            QApplication::processEvents();
        }
    };
    return progress;
}

std::uint32_t TAudioLoad::KeepChannel()
{
    FKeep = true;
    return FChannel;
}
