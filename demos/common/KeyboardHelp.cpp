/*
 * Returns the key help as fixed lines, one per group of keys, for the demos' help texts.
 */
#include "demos/common/KeyboardHelp.h"

QStringList KeyboardHelpLines()
{
    // The first line is a heading; each later line starts with a dash and gives the keys, then
    // their action.
    return {
        QStringLiteral("Keys (after pointing at the view, or Tab to its scroll bar):"),
        QStringLiteral("- Shift+Left/Right: move the position (Ctrl: by a tenth)"),
        QStringLiteral("- [ and ]: set selection start and end at the position"),
        QStringLiteral("- Enter: quick play from the position or the chosen marker"),
        QStringLiteral("- = and -: zoom in & out around the position"),
        QStringLiteral("- M, Shift+M: choose the next, previous marker"),
        QStringLiteral("- Alt+Left/Right: move the chosen marker; Delete: delete it"),
        QStringLiteral("- Shift+Up/Down: the lane whose selection [ and ] set"),
        QStringLiteral("- Arrows, Page Up/Down, Home, End: scroll; Space: play/pause"),
        QStringLiteral("- Tab: the controls bar's controls; Enter or Space: click"),
    };
}
