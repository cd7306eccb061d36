// X keysyms (as GDK, Tk and Xlib report keys) turned into Qt keys and the text they type.
#pragma once

#include <cstdint>

#include <QString>

struct TQtKey {
    int Key = 0; //!< a Qt::Key; 0 for a keysym without one here
    QString Text; //!< the text the key types, empty for keys that type none
    bool Keypad = false;
};

TQtKey QtKeyOfKeysym(std::uint32_t keysym);
