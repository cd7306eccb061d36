/*
 * Translates Qt key codes into the Windows virtual-key numbers the component uses as its key
 * codes. QtKeyToVirtualKey tries the keypad mappings first when the keypad flag is set. It then
 * falls through to consecutive ranges for digits, letters and function keys, and a switch for the
 * rest. VirtualKeyOf feeds it a key event's key and keypad modifier. Keys with no number give 0.
 */
#include "component/VirtualKeys.h"

#include <QKeyEvent>

std::uint16_t QtKeyToVirtualKey(int qtKey, bool keypad)
{
    // Keypad keys get their own numbers only for digits and operators. Any other keypad key falls
    // through to the plain-key mapping below, so keypad Home reads as Home.
    if (keypad) {
        // Keypad digits map onto their own consecutive block: keypad 7 gives 0x60 + 7 = 0x67,
        // distinct from the top-row 0x37.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return static_cast<std::uint16_t>(0x60 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Asterisk:
            return 0x6A;
        case Qt::Key_Plus:
            return VirtualKey::Add;
        case Qt::Key_Minus:
            return VirtualKey::Subtract;
        // Both separators give the same number, so the keypad's separator key maps the same way
        // whichever character the layout gives it.
        case Qt::Key_Period:
        case Qt::Key_Comma:
            return 0x6E; // decimal separator
        case Qt::Key_Slash:
            return 0x6F;
        case Qt::Key_Enter:
            return VirtualKey::Return;
        default:
            break; // navigation keys of the keypad read as the plain keys
        }
    }
    // Qt numbers digits and letters consecutively, so Key_5 gives 0x30 + 5 = 0x35 and Key_C gives
    // 0x41 + 2 = 0x43.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<std::uint16_t>(0x30 + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<std::uint16_t>(0x41 + (qtKey - Qt::Key_A));
    // F1 to F24 are consecutive in Qt, so F10 gives 0x70 + 9 = 0x79.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(0x70 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VirtualKey::Back;
    // Qt reports Tab with Shift held as Backtab, which still reads as Tab here.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VirtualKey::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VirtualKey::Return;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return VirtualKey::Escape;
    case Qt::Key_Space:
        return VirtualKey::Space;
    case Qt::Key_PageUp:
        return VirtualKey::Prior;
    case Qt::Key_PageDown:
        return VirtualKey::Next;
    case Qt::Key_End:
        return VirtualKey::End;
    case Qt::Key_Home:
        return VirtualKey::Home;
    case Qt::Key_Left:
        return VirtualKey::Left;
    case Qt::Key_Up:
        return VirtualKey::Up;
    case Qt::Key_Right:
        return VirtualKey::Right;
    case Qt::Key_Down:
        return VirtualKey::Down;
    case Qt::Key_Print:
        return 0x2C;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return VirtualKey::Delete;
    case Qt::Key_Meta:
        return 0x5B;
    case Qt::Key_Menu:
        return 0x5D;
    case Qt::Key_NumLock:
        return 0x90;
    case Qt::Key_ScrollLock:
        return 0x91;
    // Punctuation keys of the US layout, shifted or not.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return 0xBA;
    case Qt::Key_Equal:
    // Outside the keypad, plus shares the equals key's number because shifted equals produces it
    // on the US layout; on the keypad it was already taken as Add above.
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return 0xDE;
    // Any key not named above gives 0, which callers read as no virtual key.
    default:
        return 0;
    }
}

std::uint16_t VirtualKeyOf(const QKeyEvent* event)
{
    // The keypad modifier on the event is what selects the keypad numbers above.
    return QtKeyToVirtualKey(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
}
