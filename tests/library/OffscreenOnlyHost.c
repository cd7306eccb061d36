/* A plain C host whose only display is drawn into its own memory: no Qt and no window of its own.
 * It loads a file, reads frames while it pumps, and checks that the library left the process's
 * environment and C locale as they were. Exit status 0 when all held; the failure is on stderr.
 * Usage: OffscreenOnlyHost <library> <audio file> */
#include <dlfcn.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "Sondrel3DLibraryDefs.h"

/* Each pointer type matches how the exported function is called below; `dlsym` returns `void*`, so
   every symbol is cast to one of these before use. */
typedef TSondrel3DHandle (*CreateOffscreenFunction)(TSondrel3DCreateParameters*, int32_t, int32_t, double);
typedef int32_t (*LoadFunction)(TSondrel3DHandle, const TSondrel3DChar*);
typedef int32_t (*ProcessEventsFunction)(void);
typedef int32_t (*ReadFrameFunction)(TSondrel3DHandle, void*, int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*FreeFunction)(TSondrel3DHandle);

/* `getenv` and `setlocale` may return storage that later calls overwrite, so the values from
   before the library runs are duplicated; a NULL result, such as an unset variable, stays NULL. */
static char* Copy(const char* text) { return text ? strdup(text) : NULL; }

/* Two NULLs count as equal, so a variable that was unset and stays unset passes, while unset on
   one side and set on the other fails. */
static int Same(const char* a, const char* b) { return (a == NULL && b == NULL) || (a != NULL && b != NULL && strcmp(a, b) == 0); }

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: OffscreenOnlyHost <library> <audio file>\n");
        return 2;
    }
    /* Both values are taken before `dlopen`, so anything the library changes while loading,
       creating the display or pumping shows up in the checks at the end. */
    char* platformBefore = Copy(getenv("QT_QPA_PLATFORM"));
    char* localeBefore = Copy(setlocale(LC_ALL, NULL));

    /* `RTLD_NOW` resolves every symbol at open, so an unresolved dependency fails here with the
       loader's message rather than at a later call. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    CreateOffscreenFunction createOffscreen = (CreateOffscreenFunction)dlsym(library, "Sondrel3D_CreateOffscreen");
    LoadFunction load = (LoadFunction)dlsym(library, "Sondrel3D_LoadAudioFileWaveform");
    ProcessEventsFunction processEvents = (ProcessEventsFunction)dlsym(library, "Sondrel3D_ProcessEvents");
    ReadFrameFunction readFrame = (ReadFrameFunction)dlsym(library, "Sondrel3D_ReadFrame");
    FreeFunction freeDisplay = (FreeFunction)dlsym(library, "Sondrel3D_Free");
    if (!createOffscreen || !load || !processEvents || !readFrame || !freeDisplay) {
        fprintf(stderr, "a function is missing\n");
        return 3;
    }

    /* Zeroing first leaves every field not set below at zero. */
    TSondrel3DCreateParameters parameters;
    memset(&parameters, 0, sizeof parameters);
    parameters.MaximumVertexCount = 100000;
    parameters.SampleColor = 0x00FFFF;
    parameters.ScrollBarHeight = 16;
    parameters.AxisXVisible = 1;
    parameters.Scale = 96;
    /* 320 by 200 at scale 1.0 matches the pixel buffer and the stride of 320 × 4 bytes passed to
       `readFrame`. */
    TSondrel3DHandle display = createOffscreen(&parameters, 320, 200, 1.0);
    if (!display) {
        fprintf(stderr, "no offscreen display\n");
        return 4;
    }
    TSondrel3DChar name[4096];
    size_t length = strlen(argv[2]);
    /* The name must leave room for its terminator, since the loop copies `length` + 1 chars
       including the NUL; each byte goes through `unsigned char`, so bytes above 127 are not
       sign-extended. */
    if (length >= sizeof name / sizeof name[0])
        return 2;
    for (size_t i = 0; i <= length; ++i)
        name[i] = (unsigned char)argv[2][i];
    if (load(display, name) != SONDREL3D_OK) {
        fprintf(stderr, "the file did not load\n");
        return 5;
    }
    /* Static, so its 256,000 bytes are not on the stack. */
    static uint32_t pixels[320 * 200];
    int yellow = 0;
    const struct timespec pause = {0, 5 * 1000 * 1000};
    /* At most 400 rounds of a pump, a 5 ms pause and a read, about two seconds of pauses, ending
       at the first frame that has at least one pixel of the expected value. */
    for (int i = 0; i < 400 && yellow == 0; ++i) {
        processEvents();
        nanosleep(&pause, NULL);
        if (readFrame(display, pixels, 320, 200, 320 * 4, SONDREL3D_FRAME_RGBA) != SONDREL3D_OK) {
            fprintf(stderr, "a read was refused\n");
            return 6;
        }
        for (int p = 0; p < 320 * 200; ++p)
            yellow += pixels[p] == 0xFF00FFFFu; /* R FF, G FF, B 00, A FF in memory order */
    }
    if (yellow == 0) {
        fprintf(stderr, "no frame showed the waveform\n");
        return 7;
    }
    /* Checked only after the pumping, so a change made at any time up to here is caught. */
    if (!Same(platformBefore, getenv("QT_QPA_PLATFORM"))) {
        fprintf(stderr, "QT_QPA_PLATFORM changed from %s to %s\n", platformBefore ? platformBefore : "(unset)",
                getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "(unset)");
        return 8;
    }
    if (!Same(localeBefore, setlocale(LC_ALL, NULL))) {
        fprintf(stderr, "the C locale changed from %s to %s\n", localeBefore, setlocale(LC_ALL, NULL));
        return 9;
    }
    /* Each failing step has its own exit status (2 usage, 3 loading, 4 to 10 the later steps); one
       more pump follows a successful free. */
    if (freeDisplay(display) != SONDREL3D_OK)
        return 10;
    processEvents();
    free(platformBefore);
    free(localeBefore);
    return 0;
}
