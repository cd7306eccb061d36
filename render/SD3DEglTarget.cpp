// EGL and Xlib glue of the renderer. No Qt header may be included here.
#include "render/SD3DEglTarget.h"

#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// A host's GLX context current on this thread (GTK 4 on X11 draws through GLX) keeps Mesa's EGL
// from making ours current: it is put aside while ours is current and made current again after.
// GLX is looked up only when the process has loaded it; the library does not link it.
struct TGlxEntryPoints {
    void* (*GetCurrentContext)() = nullptr;
    void* (*GetCurrentDisplay)() = nullptr;
    unsigned long (*GetCurrentDrawable)() = nullptr;
    unsigned long (*GetCurrentReadDrawable)() = nullptr;
    int (*MakeContextCurrent)(void*, unsigned long, unsigned long, void*) = nullptr;
};

const TGlxEntryPoints* LoadedGlx()
{
    static std::atomic<const TGlxEntryPoints*> loaded {nullptr};
    if (const TGlxEntryPoints* glx = loaded.load())
        return glx;
    if (dlsym(RTLD_DEFAULT, "glXGetCurrentContext") == nullptr)
        return nullptr;
    auto* glx = new TGlxEntryPoints(); // kept for the life of the process, as GLX is
    glx->GetCurrentContext = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentContext"));
    glx->GetCurrentDisplay = reinterpret_cast<void* (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    glx->GetCurrentDrawable = reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable"));
    glx->GetCurrentReadDrawable = reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "glXGetCurrentReadDrawable"));
    glx->MakeContextCurrent =
        reinterpret_cast<int (*)(void*, unsigned long, unsigned long, void*)>(dlsym(RTLD_DEFAULT, "glXMakeContextCurrent"));
    if (!glx->GetCurrentContext || !glx->GetCurrentDisplay || !glx->GetCurrentDrawable || !glx->GetCurrentReadDrawable
        || !glx->MakeContextCurrent) {
        delete glx;
        return nullptr;
    }
    const TGlxEntryPoints* expected = nullptr;
    if (!loaded.compare_exchange_strong(expected, glx)) {
        delete glx;
        return expected;
    }
    return glx;
}

struct THostGlxContext {
    void* Display = nullptr;
    unsigned long Draw = 0;
    unsigned long Read = 0;
    void* Context = nullptr;
};
thread_local THostGlxContext hostGlx;

void PutHostGlxAside()
{
    const TGlxEntryPoints* glx = LoadedGlx();
    if (glx == nullptr || hostGlx.Context != nullptr)
        return;
    void* context = glx->GetCurrentContext();
    if (context == nullptr)
        return;
    hostGlx = {glx->GetCurrentDisplay(), glx->GetCurrentDrawable(), glx->GetCurrentReadDrawable(), context};
    glx->MakeContextCurrent(hostGlx.Display, 0, 0, nullptr);
}

void RestoreHostGlx()
{
    if (hostGlx.Context == nullptr)
        return;
    const THostGlxContext saved = hostGlx;
    hostGlx = {};
    if (const TGlxEntryPoints* glx = LoadedGlx())
        glx->MakeContextCurrent(saved.Display, saved.Draw, saved.Read, saved.Context);
}

// EGL displays are process-wide: EGL hands out the same display to every caller
// and eglTerminate would pull it from under other renderers. They are opened on
// first use and kept for the life of the process (Mesa also leaks a little on
// each eglTerminate, and re-creating the renderer on every resize would repeat it).
std::mutex displayMutex;
EGLDisplay surfacelessDisplay = EGL_NO_DISPLAY;
Display* x11Connection = nullptr; //!< our own X connection, shared by the window targets
EGLDisplay x11Display = EGL_NO_DISPLAY;

// A host's EGL context current on this thread (GTK 4 on Wayland, and GDK's EGL on X11) would be left
// released after ours was current, while GDK believes it still current (its next texture upload
// fails). It is put aside and made current again, with the host's bound client API, as GLX is.
struct THostEglContext {
    bool Saved = false;
    EGLenum Api = EGL_NONE;
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLSurface Draw = EGL_NO_SURFACE;
    EGLSurface Read = EGL_NO_SURFACE;
    EGLContext Context = EGL_NO_CONTEXT;
};
thread_local THostEglContext hostEgl;

bool OurDisplay(EGLDisplay display)
{
    std::lock_guard lock(displayMutex);
    return display == surfacelessDisplay || display == x11Display;
}

void PutHostContextsAside()
{
    PutHostGlxAside();
    if (hostEgl.Saved)
        return;
    hostEgl.Saved = true;
    hostEgl.Api = eglQueryAPI();
    eglBindAPI(EGL_OPENGL_API);
    const EGLContext context = eglGetCurrentContext();
    const EGLDisplay display = eglGetCurrentDisplay();
    if (context == EGL_NO_CONTEXT || display == EGL_NO_DISPLAY || OurDisplay(display))
        return;
    hostEgl.Display = display;
    hostEgl.Draw = eglGetCurrentSurface(EGL_DRAW);
    hostEgl.Read = eglGetCurrentSurface(EGL_READ);
    hostEgl.Context = context;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void RestoreHostContexts()
{
    if (hostEgl.Saved) {
        const THostEglContext saved = hostEgl;
        hostEgl = {};
        if (saved.Context != EGL_NO_CONTEXT)
            eglMakeCurrent(saved.Display, saved.Draw, saved.Read, saved.Context);
        if (saved.Api != EGL_NONE)
            eglBindAPI(saved.Api);
    }
    RestoreHostGlx();
}

EGLDisplay SurfacelessDisplay(std::string& error)
{
    std::lock_guard lock(displayMutex);
    if (surfacelessDisplay == EGL_NO_DISPLAY) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            error = "no surfaceless EGL display";
            return EGL_NO_DISPLAY;
        }
        surfacelessDisplay = display;
    }
    return surfacelessDisplay;
}

EGLDisplay X11Display(Display*& connection, std::string& error)
{
    std::lock_guard lock(displayMutex);
    if (x11Display == EGL_NO_DISPLAY) {
        if (!x11Connection)
            x11Connection = XOpenDisplay(nullptr);
        if (!x11Connection) {
            error = "cannot open the X display";
            return EGL_NO_DISPLAY;
        }
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x11Connection, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            error = "no EGL display on X11";
            return EGL_NO_DISPLAY;
        }
        x11Display = display;
    }
    connection = x11Connection;
    return x11Display;
}

bool HasExtension(EGLDisplay display, const char* name)
{
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const std::size_t length = std::strlen(name);
    for (const char* at = extensions; at && (at = std::strstr(at, name)) != nullptr; at += length)
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// The window's size, asked on our own connection so that the error for a window that is gone comes
// back to us to free. (Mesa asks the same whenever it validates the surface, and drops that error.)
bool QueryWindowSize(Display* connection, std::uint64_t window, int& width, int& height)
{
    xcb_connection_t* xcb = XGetXCBConnection(connection);
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, static_cast<xcb_drawable_t>(window)), &error);
    std::free(error);
    if (!geometry)
        return false;
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    return true;
}

} // namespace

struct TEglTarget::TImpl {
    Display* XDisplay = nullptr; //!< the shared X connection (window targets only)
    EGLDisplay DisplayHandle = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
    EGLSurface Surface = EGL_NO_SURFACE;
    std::uint64_t Window = 0;
    //! The context can be current without a surface, so only presenting binds the window's.
    bool Surfaceless = false;
    //! The host may destroy the window (and ours in it) at any time; once found gone it is left alone.
    std::atomic<bool> WindowGone { false };

    //! The surface every use of the context draws with: none where EGL allows it.
    EGLSurface DrawingSurface() const { return Surfaceless || WindowGone ? EGL_NO_SURFACE : Surface; }

    ~TImpl()
    {
        if (DisplayHandle == EGL_NO_DISPLAY)
            return;
        eglBindAPI(EGL_OPENGL_API);
        if (eglGetCurrentContext() == Context)
            eglMakeCurrent(DisplayHandle, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (Surface != EGL_NO_SURFACE)
            eglDestroySurface(DisplayHandle, Surface);
        if (Context != EGL_NO_CONTEXT)
            eglDestroyContext(DisplayHandle, Context);
    }
};

TEglTarget::TEglTarget(std::unique_ptr<TImpl> impl) : Impl(std::move(impl)) {}
TEglTarget::~TEglTarget() = default;

std::unique_ptr<TEglTarget> TEglTarget::Create(std::uint64_t nativeWindow, std::string& error)
{
    auto impl = std::make_unique<TImpl>();
    xcb_visualid_t windowVisual = 0;

    if (nativeWindow != 0) {
        impl->DisplayHandle = X11Display(impl->XDisplay, error);
        if (impl->DisplayHandle == EGL_NO_DISPLAY)
            return nullptr;
        // Ask through xcb: a bad window id comes back as an error reply instead of
        // going to the process's Xlib error handler (which would exit).
        xcb_connection_t* connection = XGetXCBConnection(impl->XDisplay);
        xcb_generic_error_t* xerror = nullptr;
        auto* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(nativeWindow)), &xerror);
        if (!attributes) {
            std::free(xerror);
            error = "not an X11 window";
            return nullptr;
        }
        windowVisual = attributes->visual;
        std::free(attributes);
    } else {
        impl->DisplayHandle = SurfacelessDisplay(error);
        if (impl->DisplayHandle == EGL_NO_DISPLAY)
            return nullptr;
    }

    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL has no desktop OpenGL";
        return nullptr;
    }

    const EGLint surfaceType = nativeWindow != 0 ? EGL_WINDOW_BIT : 0;
    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, surfaceType, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE
    };
    EGLConfig configs[64];
    EGLint configCount = 0;
    if (!eglChooseConfig(impl->DisplayHandle, configAttributes, configs, 64, &configCount) || configCount < 1) {
        error = "no matching EGL configuration";
        return nullptr;
    }
    EGLConfig config = configs[0];
    if (nativeWindow != 0) {
        // A window surface needs a configuration of the window's own visual.
        for (EGLint i = 0; i < configCount; ++i) {
            EGLint visual = 0;
            if (eglGetConfigAttrib(impl->DisplayHandle, configs[i], EGL_NATIVE_VISUAL_ID, &visual)
                && static_cast<xcb_visualid_t>(visual) == windowVisual) {
                config = configs[i];
                break;
            }
        }
    }

    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE
    };
    impl->Context = eglCreateContext(impl->DisplayHandle, config, EGL_NO_CONTEXT, contextAttributes);
    if (impl->Context == EGL_NO_CONTEXT) {
        error = "no OpenGL 3.3 core context";
        return nullptr;
    }

    if (nativeWindow != 0) {
        Window window = static_cast<Window>(nativeWindow);
        impl->Surface = eglCreatePlatformWindowSurface(impl->DisplayHandle, config, &window, nullptr);
        if (impl->Surface == EGL_NO_SURFACE) {
            error = "no EGL surface on the window";
            return nullptr;
        }
        impl->Window = nativeWindow;
        impl->Surfaceless = HasExtension(impl->DisplayHandle, "EGL_KHR_surfaceless_context");
    }

    PutHostContextsAside();
    if (!eglMakeCurrent(impl->DisplayHandle, impl->Surface, impl->Surface, impl->Context)) {
        RestoreHostContexts();
        error = "cannot make the context current";
        return nullptr;
    }
    // Presentation never waits for the vertical blank; the render loop paces itself.
    if (impl->Surface != EGL_NO_SURFACE)
        eglSwapInterval(impl->DisplayHandle, 0);
    eglMakeCurrent(impl->DisplayHandle, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    RestoreHostContexts();
    return std::unique_ptr<TEglTarget>(new TEglTarget(std::move(impl)));
}

bool TEglTarget::MakeCurrent()
{
    // The bound client API is per thread: bind it on every thread that draws.
    eglBindAPI(EGL_OPENGL_API);
    PutHostContextsAside();
    const EGLSurface surface = Impl->DrawingSurface();
    if (eglMakeCurrent(Impl->DisplayHandle, surface, surface, Impl->Context) == EGL_TRUE)
        return true;
    RestoreHostContexts();
    return false;
}

void TEglTarget::ReleaseCurrent()
{
    eglBindAPI(EGL_OPENGL_API);
    eglMakeCurrent(Impl->DisplayHandle, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    RestoreHostContexts();
}

bool TEglTarget::BindWindow(int& width, int& height)
{
    if (Impl->Surface == EGL_NO_SURFACE || Impl->WindowGone)
        return false;
    // Asked right before the surface is bound, which is when Mesa asks again.
    if (!QueryWindowSize(Impl->XDisplay, Impl->Window, width, height)) {
        Impl->WindowGone = true;
        return false;
    }
    if (!Impl->Surfaceless)
        return true; // bound by MakeCurrent already
    return eglMakeCurrent(Impl->DisplayHandle, Impl->Surface, Impl->Surface, Impl->Context) == EGL_TRUE;
}

bool TEglTarget::SwapBuffers()
{
    if (Impl->Surface == EGL_NO_SURFACE || Impl->WindowGone)
        return true;
    const bool swapped = eglSwapBuffers(Impl->DisplayHandle, Impl->Surface) == EGL_TRUE;
    // Let go of the window at once: the next use of a bound surface would ask for its size again.
    if (Impl->Surfaceless)
        eglMakeCurrent(Impl->DisplayHandle, EGL_NO_SURFACE, EGL_NO_SURFACE, Impl->Context);
    return swapped;
}

bool TEglTarget::HasWindow() const { return Impl->Surface != EGL_NO_SURFACE && !Impl->WindowGone; }
