/*
 * Builds Tovrin's Labels button, whose menu makes a region from the selection and moves markers
 * and regions between the display's item 0 and label files. Every action first runs one shared
 * check that item 0 exists and that the caller's positions per second are above zero, so nothing
 * runs before a file is open. Positions are converted with the pair the caller supplies: per
 * second in both directions, and per sample frame as well on import.
 */
#include "demos/tovrin/TovrinLabels.h"

#include <utility>

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>

#include "component/LabelTransfer.h"
#include "component/Sondrel3D.h"
#include "demos/common/DemoMessages.h"

namespace {
const QString kFilter = QStringLiteral("Audacity labels (*.txt);;CSV (*.csv);;Waveform view JSON (*.json)");
}

QPushButton* CreateLabelsButton(QWidget* parent, TSondrel3D* display, std::function<std::pair<double, double>()> unitsPerSecond)
{
    auto* button = new QPushButton(QStringLiteral("Labels..."), parent);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    // True only when item 0 exists and the positions per second are positive; otherwise it shows
    // the error box, so the actions below need no checks of their own.
    auto ready = [display, unitsPerSecond, parent]() -> bool {
        if (display->Items()->Find(0) && unitsPerSecond().first > 0)
            return true;
        ShowErrorBox(parent, QStringLiteral("Open an audio file first."));
        return false;
    };
    menu->addAction(QStringLiteral("Region from Selection"), parent, [display, ready, parent] {
        if (!ready())
            return;
        bool ok = false;
        const QString name = QInputDialog::getText(parent, QStringLiteral("Region"), QStringLiteral("Name:"), QLineEdit::Normal,
                                                   QString(), &ok);
        // Cancelling the dialog leaves ok false and makes no region; an empty name confirmed with
        // OK still makes one.
        if (ok)
            display->RegionFromSelection(name);
    });
    menu->addAction(QStringLiteral("Import Labels..."), parent, [display, ready, unitsPerSecond, parent] {
        if (!ready())
            return;
        const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral("Import Labels"), QString(), kFilter);
        if (file.isEmpty())
            return;
        const auto [perSecond, perFrame] = unitsPerSecond();
        const TLabelImportResult result = ImportLabelFile(*display, 0, file, perSecond, std::nullopt, perFrame);
        if (!result.Error.isEmpty())
            ShowErrorBox(parent, result.Error);
    });
    menu->addAction(QStringLiteral("Export Labels..."), parent, [display, ready, unitsPerSecond, parent] {
        if (!ready())
            return;
        QString filter;
        QString file = QFileDialog::getSaveFileName(parent, QStringLiteral("Export Labels"), QString(), kFilter, &filter);
        if (file.isEmpty())
            return;
        // When the typed name has no known label extension, the chosen filter's extension is
        // added: a filter text containing csv gives .csv, one containing json gives .json, and any
        // other, such as the Audacity one, gives .txt.
        if (!LabelFormatOfFile(file)) // the extension of the chosen type
            file += filter.contains(QStringLiteral("csv")) ? QStringLiteral(".csv")
                : filter.contains(QStringLiteral("json"))  ? QStringLiteral(".json")
                                                           : QStringLiteral(".txt");
        const QString error = ExportLabelFile(*display, 0, file, unitsPerSecond().first);
        if (!error.isEmpty())
            ShowErrorBox(parent, error);
    });
    return button;
}
