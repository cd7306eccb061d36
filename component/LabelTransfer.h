// Markers and regions in and out of the label files other tools use: Audacity's label text, CSV
// (start,end,label) and the segments/points JSON of web waveform views. A point label is a marker,
// a range a region; times are seconds in the files and data units on the display, converted with
// the item's units per second (its sample rate) and rounded to whole steps (a unit, or the bytes of
// one frame where positions count bytes).
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

class TSondrel3D;

enum class TSondrelLabelFormat : std::uint8_t { Audacity, Csv, Json };

//! The format a file name's extension names (.txt, .csv, .json); none for others.
std::optional<TSondrelLabelFormat> LabelFormatOfFile(const QString& fileName);

//! What an import added, or why nothing was.
struct TLabelImportResult {
    QString Error; //!< "line 4: end before start"; empty on success
    std::int32_t Markers { 0 };
    std::int32_t Regions { 0 };
};

//! Adds the labels of FileName to item Index: all of them or, when the file cannot be read whole,
//! none (the display keeps what it had). Each addition is announced as the mouse's are (the host may
//! refuse single ones). Format defaults to the one the extension names.
TLabelImportResult ImportLabelFile(TSondrel3D& component, std::int32_t index, const QString& fileName, double unitsPerSecond,
                                   std::optional<TSondrelLabelFormat> format = std::nullopt, double unitsPerStep = 1);
//! The same from text already read.
TLabelImportResult ImportLabelText(TSondrel3D& component, std::int32_t index, const QByteArray& text, double unitsPerSecond,
                                   TSondrelLabelFormat format, double unitsPerStep = 1);
//! Writes the markers and regions of item Index to FileName (replaced whole), sorted by start:
//! an empty text, or why it failed.
QString ExportLabelFile(TSondrel3D& component, std::int32_t index, const QString& fileName, double unitsPerSecond,
                        std::optional<TSondrelLabelFormat> format = std::nullopt);
//! The file's text.
QByteArray ExportLabelText(TSondrel3D& component, std::int32_t index, double unitsPerSecond, TSondrelLabelFormat format);
