/*
 * Maps an X keysym to a Qt key code, the text it types and whether it came from the keypad.
 * Printable Latin-1 keysyms map directly, function keys and keypad digits map by offset from their
 * range start, and the rest are looked up in a fixed table. A keysym found nowhere returns Key 0
 * with empty text.
 */
#include "XKeysymKeys.h"

#include <Qt>

TQtKey QtKeyOfKeysym(std::uint32_t keysym)
{
    TQtKey key;
    // Latin-1 keysyms are their code points; Qt names letters by their capitals.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        const QChar c(static_cast<char16_t>(keysym));
        key.Text = QString(c);
        // For example, keysym 0x61 gives Key 0x41 with text "a", since only the key code is
        // upper-cased.
        key.Key = c.isLetter() ? QChar(c).toUpper().unicode() : c.unicode();
        return key;
    }
    if (keysym >= 0xFFBE && keysym <= 0xFFD9) { // F1 .. F28
        // For example, 0xFFC0 is two past the start of the range and gives Qt::Key_F3.
        key.Key = Qt::Key_F1 + static_cast<int>(keysym - 0xFFBE);
        return key;
    }
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) { // keypad digits
        key.Key = Qt::Key_0 + static_cast<int>(keysym - 0xFFB0);
        key.Text = QString(QChar(static_cast<char16_t>('0' + (keysym - 0xFFB0))));
        key.Keypad = true;
        return key;
    }
    // Several keysyms share one Qt key; the keypad ones differ only by the Keypad flag. A text of
    // 0 means the key types nothing.
    static const struct {
        std::uint32_t keysym;
        int key;
        char text;
        bool keypad;
    } named[] = {
        {0xFF08, Qt::Key_Backspace, '\b', false}, {0xFF09, Qt::Key_Tab, '\t', false},
        {0xFE20, Qt::Key_Backtab, 0, false}, {0xFF0D, Qt::Key_Return, '\r', false},
        {0xFF1B, Qt::Key_Escape, 0x1B, false}, {0xFFFF, Qt::Key_Delete, 0x7F, false},
        {0xFF50, Qt::Key_Home, 0, false}, {0xFF51, Qt::Key_Left, 0, false}, {0xFF52, Qt::Key_Up, 0, false},
        {0xFF53, Qt::Key_Right, 0, false}, {0xFF54, Qt::Key_Down, 0, false}, {0xFF55, Qt::Key_PageUp, 0, false},
        {0xFF56, Qt::Key_PageDown, 0, false}, {0xFF57, Qt::Key_End, 0, false}, {0xFF63, Qt::Key_Insert, 0, false},
        {0xFF8D, Qt::Key_Enter, '\r', true}, {0xFF95, Qt::Key_Home, 0, true}, {0xFF96, Qt::Key_Left, 0, true},
        {0xFF97, Qt::Key_Up, 0, true}, {0xFF98, Qt::Key_Right, 0, true}, {0xFF99, Qt::Key_Down, 0, true},
        {0xFF9A, Qt::Key_PageUp, 0, true}, {0xFF9B, Qt::Key_PageDown, 0, true}, {0xFF9C, Qt::Key_End, 0, true},
        {0xFF9F, Qt::Key_Delete, 0x7F, true}, {0xFFAA, Qt::Key_Asterisk, '*', true},
        {0xFFAB, Qt::Key_Plus, '+', true}, {0xFFAD, Qt::Key_Minus, '-', true}, {0xFFAE, Qt::Key_Period, '.', true},
        {0xFFAF, Qt::Key_Slash, '/', true}, {0xFFE1, Qt::Key_Shift, 0, false}, {0xFFE2, Qt::Key_Shift, 0, false},
        {0xFFE3, Qt::Key_Control, 0, false}, {0xFFE4, Qt::Key_Control, 0, false}, {0xFFE9, Qt::Key_Alt, 0, false},
        {0xFFEA, Qt::Key_Alt, 0, false}, {0xFFE7, Qt::Key_Meta, 0, false}, {0xFFE8, Qt::Key_Meta, 0, false},
        {0xFFEB, Qt::Key_Super_L, 0, false}, {0xFFEC, Qt::Key_Super_R, 0, false}, {0xFF67, Qt::Key_Menu, 0, false},
    };
    // Linear search, so the first entry with a matching keysym wins.
    for (const auto& n : named) {
        if (n.keysym == keysym) {
            key.Key = n.key;
            if (n.text != 0)
                key.Text = QString(QChar(static_cast<char16_t>(n.text)));
            key.Keypad = n.keypad;
            return key;
        }
    }
    // No match: Key stays 0, text is empty and Keypad is false.
    return key;
}
