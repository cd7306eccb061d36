/* Sondrel3DAudio: the audio back end of Sondrel3D (decoding, spectrum, playback).
 *
 * A flat C interface with the operation names and flag values that the display
 * library and the demos call. Channels are 32-bit handles, 0 meaning failure.
 * Every position and length is a byte count of 32-bit float interleaved audio
 * (frame index x channel count x 4), whatever the source format.
 * Every function may be called from any thread. The last error is kept per
 * thread: BASS_ErrorGetCode returns the code of the calling thread's last call.
 */
#ifndef SONDREL3D_AUDIO_H
#define SONDREL3D_AUDIO_H

#include <stdint.h>

#if defined(SONDREL_AUDIO_BUILDING)
#define SONDREL_AUDIO_API __attribute__((visibility("default")))
#else
#define SONDREL_AUDIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;   /*!< 32-bit unsigned value */
typedef uint64_t QWORD;   /*!< 64-bit unsigned value */
typedef int BOOL;         /*!< nonzero = true */
typedef DWORD HSTREAM;    /*!< stream channel handle, 0 = failure */
typedef DWORD HMUSIC;     /*!< module channel handle, 0 = failure */
typedef DWORD HSYNC;      /*!< sync handle, 0 = failure */

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Interface version reported by BASS_GetVersion: 2.4 in the high 16 bits. */
#define BASS_VERSION_2_4 0x0204u

/* Channel creation flags. */
#define BASS_SAMPLE_FLOAT   0x100u      /*!< float samples (always the case here) */
#define BASS_STREAM_PRESCAN 0x20000u    /*!< scan at open so the length is exact */
#define BASS_MUSIC_PRESCAN  0x20000u    /*!< count a module's frames at open so the length is exact */
#define BASS_MUSIC_STOPBACK 0x80000u    /*!< accepted; modules always stop at their end */
#define BASS_STREAM_DECODE  0x200000u   /*!< decoding channel: read with BASS_ChannelGetData, not playable */
#define BASS_MUSIC_DECODE   0x200000u   /*!< decoding module channel */
#define BASS_UNICODE        0x80000000u /*!< the file name is NUL-terminated UTF-16, else UTF-8 */

/* Position modes. */
#define BASS_POS_BYTE 0u /*!< positions and lengths in bytes */

/* BASS_ChannelGetData requests. */
#define BASS_DATA_FLOAT  0x40000000u /*!< interleaved floats; the low 30 bits give the byte count */
#define BASS_DATA_FFT512 0x80000001u /*!< 256 magnitudes of a 512-frame Hann-windowed FFT of the mono mix */

/* BASS_ChannelIsActive results. */
#define BASS_ACTIVE_STOPPED 0u /*!< stopped, or a decoding channel at its end */
#define BASS_ACTIVE_PLAYING 1u /*!< playing, or a decoding channel with data left */
#define BASS_ACTIVE_STALLED 2u /*!< never reported by this back end */
#define BASS_ACTIVE_PAUSED  3u /*!< paused */

/* Sync types. */
#define BASS_SYNC_POS 0u /*!< fires when playback (or decoding) reaches a byte position */

/* Error codes of BASS_ErrorGetCode. */
#define BASS_OK               0  /*!< the last call succeeded */
#define BASS_ERROR_MEM        1  /*!< out of memory */
#define BASS_ERROR_FILEOPEN   2  /*!< the file is missing, unreadable, a directory, or the name is not valid text */
#define BASS_ERROR_FORMAT     3  /*!< the content is empty, corrupt or of no supported format */
#define BASS_ERROR_HANDLE     4  /*!< the handle is 0, unknown or already freed */
#define BASS_ERROR_ILLPARAM   5  /*!< a parameter is invalid (null pointer, unknown mode, bad length) */
#define BASS_ERROR_POSITION   6  /*!< the position lies beyond the channel's length */
#define BASS_ERROR_INIT       7  /*!< BASS_Init has not been called (needed for playing channels) */
#define BASS_ERROR_ALREADY    8  /*!< already initialised, or the channel is already paused */
#define BASS_ERROR_DEVICE     9  /*!< invalid device number */
#define BASS_ERROR_DRIVER     10 /*!< no output could be started */
#define BASS_ERROR_DECODE     11 /*!< not possible on a decoding channel (playing it) */
#define BASS_ERROR_NOTDECODE  12 /*!< only possible on a decoding channel (reading its data) */
#define BASS_ERROR_NOPLAY     13 /*!< the channel is not playing */
#define BASS_ERROR_ENDED      14 /*!< the channel has reached its end: no data left */
#define BASS_ERROR_NOTAVAIL   15 /*!< the request (mode, flag, sync type) is not available */
#define BASS_ERROR_BUSY       16 /*!< not allowed from inside a sync procedure (BASS_Free there) */
#define BASS_ERROR_UNKNOWN    17 /*!< a decoder library failed unexpectedly */

/*! What BASS_ChannelGetInfo reports about a channel. */
typedef struct BASS_CHANNELINFO {
    DWORD freq;           /*!< sample rate in Hz */
    DWORD chans;          /*!< audio channels per frame */
    DWORD flags;          /*!< the flags the channel was created with */
    DWORD ctype;          /*!< content type, one of BASS_CTYPE_* */
    DWORD origres;        /*!< bits per sample of the source, 0 when not meaningful (lossy, module) */
    const char *filename; /*!< UTF-8 file name, null for memory sources; valid while the channel exists */
} BASS_CHANNELINFO;

/* Content types in BASS_CHANNELINFO.ctype. */
#define BASS_CTYPE_WAV    1u /*!< WAV, AIFF and other PCM containers */
#define BASS_CTYPE_FLAC   2u /*!< FLAC */
#define BASS_CTYPE_MP3    3u /*!< MPEG audio */
#define BASS_CTYPE_OPUS   4u /*!< Ogg Opus */
#define BASS_CTYPE_VORBIS 5u /*!< Ogg Vorbis */
#define BASS_CTYPE_MODULE 6u /*!< tracker module */

/*! Sync procedure: runs on the back end's sync thread; may pause, stop or free the channel. */
typedef void SYNCPROC(HSYNC handle, DWORD channel, DWORD data, void *user);

/*! Interface version, 0x0204 in the high 16 bits. */
SONDREL_AUDIO_API DWORD BASS_GetVersion(void);
/*! Opens the output: device -1 default (a real device, else our own real-time output), 0 our own
 *  real-time output without sound, 1 the first real device. freq is the default module rate. */
SONDREL_AUDIO_API BOOL BASS_Init(int device, DWORD freq, DWORD flags, void *window, const void *classId);
/*! Frees every channel and closes the output. */
SONDREL_AUDIO_API BOOL BASS_Free(void);
/*! Pauses every playing channel. */
SONDREL_AUDIO_API BOOL BASS_Stop(void);
/*! Opens a WAV, AIFF, FLAC, MP3, Opus or Ogg Vorbis stream from a file, or from memory when
 *  memory is true (the memory must outlive the channel). offset and length select a part of the
 *  file; 0 and 0 mean the whole file. */
SONDREL_AUDIO_API HSTREAM BASS_StreamCreateFile(BOOL memory, const void *file, QWORD offset, QWORD length, DWORD flags);
/*! Opens a tracker module (mod, xm, s3m, it, mtm, ...) rendered as stereo at freq Hz
 *  (0: the rate given to BASS_Init, else 44100). */
SONDREL_AUDIO_API HMUSIC BASS_MusicLoad(BOOL memory, const void *file, QWORD offset, DWORD length, DWORD flags, DWORD freq);
/*! Fills info with the channel's rate, channel count and format. */
SONDREL_AUDIO_API BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO *info);
/*! Length in bytes (mode BASS_POS_BYTE); (QWORD)-1 on error. */
SONDREL_AUDIO_API QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
/*! Position in bytes: decoded so far, or heard so far while playing; (QWORD)-1 on error. */
SONDREL_AUDIO_API QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode);
/*! Moves to a byte position (rounded down to a whole frame); at most the length. */
SONDREL_AUDIO_API BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position, DWORD mode);
/*! One of BASS_ACTIVE_*; BASS_ACTIVE_STOPPED for an invalid handle (with BASS_ERROR_HANDLE). */
SONDREL_AUDIO_API DWORD BASS_ChannelIsActive(DWORD handle);
/*! Decoding channels only. length = byte count (low 30 bits), optionally or'ed with
 *  BASS_DATA_FLOAT: fills interleaved floats and returns the bytes written. BASS_DATA_FFT512:
 *  consumes 512 frames (the rest of the channel near its end, zero-padded), fills 256 floats
 *  and returns the bytes consumed. (DWORD)-1 on error, with BASS_ERROR_ENDED at the end. */
SONDREL_AUDIO_API DWORD BASS_ChannelGetData(DWORD handle, void *buffer, DWORD length);
/*! Seconds of a byte count on this channel; negative on error. */
SONDREL_AUDIO_API double BASS_ChannelBytes2Seconds(DWORD handle, QWORD position);
/*! Starts or resumes playback from the current position (from the start when restart is true,
 *  or when the channel has played to its end). */
SONDREL_AUDIO_API BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
/*! Pauses playback; BASS_ChannelPlay resumes it at the same position. */
SONDREL_AUDIO_API BOOL BASS_ChannelPause(DWORD handle);
/*! Stops playback, keeping the position. */
SONDREL_AUDIO_API BOOL BASS_ChannelStop(DWORD handle);
/*! Calls proc on the sync thread when playback or decoding reaches a byte position
 *  (type BASS_SYNC_POS); again after each seek to before that position. */
SONDREL_AUDIO_API HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC *proc, void *user);
/*! Removes a sync; a procedure already running finishes. */
SONDREL_AUDIO_API BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync);
/*! The calling thread's last error code (BASS_OK or BASS_ERROR_*). */
SONDREL_AUDIO_API int BASS_ErrorGetCode(void);
/*! Frees a stream channel (fails with BASS_ERROR_HANDLE for a module). */
SONDREL_AUDIO_API BOOL BASS_StreamFree(HSTREAM handle);
/*! Frees a module channel (fails with BASS_ERROR_HANDLE for a stream). */
SONDREL_AUDIO_API BOOL BASS_MusicFree(HMUSIC handle);

/*! The spectrum of BASS_DATA_FFT512 for frames the caller already holds, so that spectra can be
 *  worked out on other threads than the one decoding: each run of 512 interleaved frames (the last
 *  one may be shorter and counts as zero-padded) gives 256 magnitudes, bit for bit those that
 *  BASS_DATA_FFT512 gives for the same frames. Fills ceil(frames / 512) x 256 floats and returns
 *  that column count; 0 with BASS_ERROR_ILLPARAM for null pointers or no channels, 0 with
 *  BASS_ERROR_MEM when the transform cannot be set up. Any thread, no channel needed. */
SONDREL_AUDIO_API DWORD Sondrel3DAudio_Spectra512(const float *interleaved, QWORD frames, DWORD channels, float *magnitudes);

/* ---- Capture ---- */
typedef DWORD HRECORD; /*!< recording handle, 0 = failure */

/*! What BASS_RecordGetDeviceInfo reports about a capture device. */
typedef struct BASS_DEVICEINFO {
    const char *name;   /*!< UTF-8 name; valid until 256 more device names were asked for */
    const char *driver; /*!< "SDL" */
    DWORD flags;        /*!< BASS_DEVICE_* */
} BASS_DEVICEINFO;
#define BASS_DEVICE_ENABLED 1u /*!< the device can be opened */
#define BASS_DEVICE_DEFAULT 2u /*!< the system's default capture device */

/*! Recording procedure: runs on the capture thread with length bytes of interleaved floats; returns
 *  FALSE to stop the recording. Called once with a null buffer and length 0 when the device went away
 *  while recording (the recording has then ended). */
typedef BOOL RECORDPROC(HRECORD handle, const void *buffer, DWORD length, void *user);

/*! Capture device number device (0, 1, ...) into info; FALSE with BASS_ERROR_DEVICE past the last. */
SONDREL_AUDIO_API BOOL BASS_RecordGetDeviceInfo(DWORD device, BASS_DEVICEINFO *info);
/*! Chooses the capture device for later recordings: -1 the default, else its number. */
SONDREL_AUDIO_API BOOL BASS_RecordInit(int device);
/*! Stops every recording and forgets the device; refused (BASS_ERROR_BUSY) from a recording procedure. */
SONDREL_AUDIO_API BOOL BASS_RecordFree(void);
/*! Starts recording freq frames a second of chans channels (converted from what the device gives)
 *  into proc. BASS_ChannelIsActive reads BASS_ACTIVE_PLAYING while it records; BASS_ChannelStop
 *  stops it and frees the handle (from inside proc it only stops it; returning FALSE does the same). */
SONDREL_AUDIO_API HRECORD BASS_RecordStart(DWORD freq, DWORD chans, DWORD flags, RECORDPROC *proc, void *user);

#ifdef __cplusplus
}
#endif

#endif
