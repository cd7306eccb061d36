/*
 * Starts the BASS audio library for a demo window, shows the licence notice, and opens or frees
 * audio channels. Startup fails only on a version mismatch; a device that cannot start is
 * reported, but the demo continues. Files are tried as tracker modules first and then as streams,
 * and channels are freed both ways.
 */
#include "demos/common/AudioDemoStart.h"

#include <QStringList>
#include <QWidget>

#include "AudioDocumentation.h"
#include "Sondrel3DAudio.h"
#include "demos/common/DemoMessages.h"
#include "demos/common/DemoTrace.h"

const QString kAudioFileFilter =
    QStringLiteral("Audio files (wav/ogg/mp3/xm/mod/s3m/it/mtm) (*.wav *.mp3 *.ogg *.xm *.mod *.s3m *.it *.mtm)");

QString AudioBackEndDocumentation()
{
    return QStringLiteral(SONDREL_AUDIO_DOCUMENTATION);
}

bool RunAudioStartup(QWidget* mainWindow)
{
    // The high word of BASS_GetVersion holds the major and minor version. It must match the one
    // the header names.
    if ((BASS_GetVersion() >> 16) != BASS_VERSION_2_4) {
        ShowErrorBox(mainWindow, QStringLiteral("BASS version 2.4 was not loaded!"));
        return false;
    }
    const auto window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(mainWindow->winId()));
    // Device -1 asks BASS for the default output at 44100 Hz. A failure is only shown, and true is
    // still returned.
    if (!BASS_Init(-1, 44100, 0, window, nullptr))
        ShowErrorBox(mainWindow, QStringLiteral("Cannot start default audio device!"));
    else
        DemoTrace(QStringLiteral("audio device started"));
    if (!DemoSkipInformationBox())
        ShowInformationBox(mainWindow, QStringList { QStringLiteral("This tutorial uses BASS for demonstration."),
                                                     QStringLiteral("You need a separate license to use BASS in your application."),
                                                     QStringLiteral("Available from: ") + AudioBackEndDocumentation() }
                                           .join(QLatin1Char('\n')));
    return true;
}

void FreeAudioChannel(std::uint32_t channel)
{
    if (channel == 0)
        return;
    // A handle is either kind; freeing it as the other kind does nothing.
    BASS_MusicFree(channel);
    BASS_StreamFree(channel);
}

std::uint32_t OpenAudioFile(const QString& fileName, std::uint32_t moduleFlags, std::uint32_t streamFlags)
{
    // QString stores UTF-16, passed as the wide file name. FALSE means the data is read from the
    // file, not from memory.
    const char16_t* name = reinterpret_cast<const char16_t*>(fileName.utf16());
    std::uint32_t channel = BASS_MusicLoad(FALSE, name, 0, 0, moduleFlags, 0);
    // A zero handle means the file did not load as a module, so it is retried as a stream. A final
    // 0 means neither worked.
    if (channel == 0)
        channel = BASS_StreamCreateFile(FALSE, name, 0, 0, streamFlags);
    return channel;
}
