/*
 * Converts between an item's markers and regions and the label records of the labels library. An
 * import parses the whole text first and adds markers and regions only afterwards, so a parse
 * error leaves the item as it was. An export reads both lists under the item's render lock, then
 * sorts and writes them. The file variants take the format from the extension unless one is given,
 * limit how much is read, and put the file name in front of errors.
 */
#include "component/LabelTransfer.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>
#include <QFile>

#include "component/Sondrel3D.h"
#include "labels/LabelFiles.h"

namespace {

using sondrel::labels::TLabel;
using sondrel::labels::TLabelFormat;

TLabelFormat FileFormat(TSondrelLabelFormat format)
{
    switch (format) {
    case TSondrelLabelFormat::Csv:
        return TLabelFormat::Csv;
    case TSondrelLabelFormat::Json:
        return TLabelFormat::Json;
    default:
        return TLabelFormat::Audacity;
    }
}

//! 0xRRGGBB of a file and the display's 0x00BBGGRR, both ways.
std::uint32_t SwapRedBlue(std::uint32_t color) { return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF); }

QString UnitsFault(double unitsPerSecond)
{
    // Rejects zero, negative, NaN and infinite rates, since every time is multiplied or divided by
    // the rate; an empty result means the rate can be used.
    return std::isfinite(unitsPerSecond) && unitsPerSecond > 0 ? QString() : QStringLiteral("the item has no sample rate");
}

} // namespace

std::optional<TSondrelLabelFormat> LabelFormatOfFile(const QString& fileName)
{
    const auto format = sondrel::labels::LabelFormatOfFileName(fileName.toStdString());
    if (!format)
        return std::nullopt;
    switch (*format) {
    case TLabelFormat::Csv:
        return TSondrelLabelFormat::Csv;
    case TLabelFormat::Json:
        return TSondrelLabelFormat::Json;
    default:
        return TSondrelLabelFormat::Audacity;
    }
}

TLabelImportResult ImportLabelText(TSondrel3D& component, std::int32_t index, const QByteArray& text, double unitsPerSecond,
                                   TSondrelLabelFormat format, double unitsPerStep)
{
    TLabelImportResult result;
    TSondrelItem* item = component.Items()->Find(index);
    if (!item) {
        result.Error = QStringLiteral("no item %1 to add labels to").arg(index);
        return result;
    }
    if (result.Error = UnitsFault(unitsPerSecond); !result.Error.isEmpty())
        return result;
    std::vector<TLabel> labels;
    // The text is passed with its size, so it does not depend on a terminating zero byte.
    const auto error = sondrel::labels::ReadLabels(FileFormat(format), std::string_view(text.constData(), static_cast<std::size_t>(text.size())), labels);
    if (error) {
        result.Error = QString::fromStdString(error.Text());
        return result;
    }
    // Everything read: only now does the display change.
    const double step = std::isfinite(unitsPerStep) && unitsPerStep > 0 ? unitsPerStep : 1.0;
    // Rounds to the nearest whole step: 1.5 s at 44100 units/s with step 4 gives 66150/4 =
    // 16537.5, which rounds to 16538, ×4 = 66152.
    auto units = [unitsPerSecond, step](double seconds) { return std::round(seconds * unitsPerSecond / step) * step; };
    for (const TLabel& label : labels) {
        if (label.Point) {
            // A null marker means the host refused it, and it is skipped. Its fields are written
            // under the item's render lock, the same lock the export reads them under.
            TSondrelMarker* marker = item->Markers->Add();
            if (!marker)
                continue; // the host refused it
            std::lock_guard lock(item->RenderCriticalSection);
            marker->Name = QString::fromStdString(label.Text);
            marker->Position = units(label.Start);
            if (label.Color)
                marker->Color = SwapRedBlue(*label.Color);
            for (const std::string& line : label.ExtraLines)
                marker->FileLines.push_back(QString::fromStdString(line));
            ++result.Markers;
            continue;
        }
        // A range label becomes a region. Its id and extra file lines are carried over so that an
        // export can write them back.
        TSondrelRegionData data;
        data.Start = units(label.Start);
        data.End = units(label.End);
        data.Name = QString::fromStdString(label.Text);
        if (label.Color)
            data.Color = SwapRedBlue(*label.Color);
        data.Id = QString::fromStdString(label.Id);
        data.FileLines = label.ExtraLines;
        // Only regions the list accepts are counted; a refused one is skipped without an error.
        if (item->Regions->Add(std::move(data)))
            ++result.Regions;
    }
    return result;
}

TLabelImportResult ImportLabelFile(TSondrel3D& component, std::int32_t index, const QString& fileName, double unitsPerSecond,
                                   std::optional<TSondrelLabelFormat> format, double unitsPerStep)
{
    TLabelImportResult result;
    if (!format)
        format = LabelFormatOfFile(fileName);
    if (!format) {
        result.Error = QStringLiteral("%1: not a label file (.txt, .csv or .json)").arg(fileName);
        return result;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
        return result;
    }
    if (file.size() > static_cast<qint64>(sondrel::labels::kMaxLabelFileBytes)) {
        result.Error = QStringLiteral("%1: larger than %2 MiB, too large for a label file")
                           .arg(fileName)
                           .arg(sondrel::labels::kMaxLabelFileBytes / (1024 * 1024));
        return result;
    }
    // One byte over the limit is asked for, so a file that is larger than its size check reported
    // is still caught.
    const QByteArray text = file.read(static_cast<qint64>(sondrel::labels::kMaxLabelFileBytes) + 1);
    if (text.size() > static_cast<qsizetype>(sondrel::labels::kMaxLabelFileBytes)) {
        result.Error = QStringLiteral("%1: too large for a label file").arg(fileName);
        return result;
    }
    result = ImportLabelText(component, index, text, unitsPerSecond, *format, unitsPerStep);
    // Errors from the text import get the file name in front, like the errors found here.
    if (!result.Error.isEmpty())
        result.Error = fileName + QStringLiteral(": ") + result.Error;
    return result;
}

QByteArray ExportLabelText(TSondrel3D& component, std::int32_t index, double unitsPerSecond, TSondrelLabelFormat format)
{
    TSondrelItem* item = component.Items()->Find(index);
    // A missing item or an unusable rate yields an empty text, the same as an item without labels;
    // ExportLabelFile checks both first so it can report them.
    if (!item || !UnitsFault(unitsPerSecond).isEmpty())
        return {};
    std::vector<TLabel> labels;
    {
        std::lock_guard lock(item->RenderCriticalSection);
        for (std::int32_t i = 0; i < item->Markers->Count(); ++i) {
            const TSondrelMarker* marker = item->Markers->Items(i);
            TLabel label;
            label.Point = true;
            // A marker becomes a point label whose start and end are equal, in seconds: 88200
            // units at 44100 give 2 s.
            label.Start = label.End = marker->Position / unitsPerSecond;
            label.Text = marker->Name.toStdString();
            // Converts the display's 0x00BBGGRR back to the file's 0xRRGGBB; the same swap serves
            // both ways.
            label.Color = SwapRedBlue(marker->Color);
            for (const QString& line : marker->FileLines)
                label.ExtraLines.push_back(line.toStdString());
            labels.push_back(std::move(label));
        }
        for (std::int32_t i = 0; i < item->Regions->Count(); ++i) {
            const TSondrelRegionData& data = item->Regions->Items(i)->Data();
            TLabel label;
            label.Start = data.Start / unitsPerSecond;
            label.End = data.End / unitsPerSecond;
            label.Text = data.Name.toStdString();
            label.Color = SwapRedBlue(data.Color);
            label.Id = data.Id.toStdString();
            label.ExtraLines = data.FileLines;
            labels.push_back(std::move(label));
        }
    }
    // Label files list by time; among equal starts, the order of the display.
    std::stable_sort(labels.begin(), labels.end(), [](const TLabel& a, const TLabel& b) { return a.Start < b.Start; });
    return QByteArray::fromStdString(sondrel::labels::WriteLabels(FileFormat(format), labels));
}

QString ExportLabelFile(TSondrel3D& component, std::int32_t index, const QString& fileName, double unitsPerSecond,
                        std::optional<TSondrelLabelFormat> format)
{
    if (!format)
        format = LabelFormatOfFile(fileName);
    if (!format)
        return QStringLiteral("%1: not a label file name (.txt, .csv or .json)").arg(fileName);
    if (!component.Items()->Find(index))
        return QStringLiteral("no item %1 to take labels from").arg(index);
    if (const QString fault = UnitsFault(unitsPerSecond); !fault.isEmpty())
        return fault;
    const QByteArray text = ExportLabelText(component, index, unitsPerSecond, *format);
    const std::string error = sondrel::labels::WriteTextFile(fileName.toStdString(), text.toStdString());
    // WriteTextFile reports success with an empty message.
    return error.empty() ? QString() : QString::fromStdString(error);
}
