// Arbitrary bytes as a label file of one format: read without a crash, a leak or an endless loop; a
// file that reads has sound labels, and writing them and reading that back gives the same labels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "labels/LabelFiles.h"

using namespace sondrel::labels;

namespace {
constexpr TLabelFormat kFormat = TLabelFormat::SONDREL_FUZZ_LABEL_FORMAT;

bool SameTimes(double a, double b)
{
    // Audacity's text keeps microseconds; the other formats every digit.
    return kFormat == TLabelFormat::Audacity ? std::fabs(a - b) <= 1e-6 * (1 + std::fabs(a)) : a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<TLabel> labels;
    const TLabelError error = ReadLabels(kFormat, std::string_view(reinterpret_cast<const char*>(data), size), labels);
    if (error) {
        if (!labels.empty() || error.Text().empty())
            std::abort();
        return 0;
    }
    for (const TLabel& label : labels)
        if (!std::isfinite(label.Start) || !std::isfinite(label.End) || label.Start < 0 || label.End < label.Start
            || (label.Point && label.End != label.Start))
            std::abort();
    std::vector<TLabel> again;
    if (ReadLabels(kFormat, WriteLabels(kFormat, labels), again))
        std::abort();
    if (again.size() != labels.size())
        std::abort();
    // The JSON holds segments and points in lists of their own.
    if (kFormat == TLabelFormat::Json)
        std::stable_partition(labels.begin(), labels.end(), [](const TLabel& label) { return !label.Point; });
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const TLabel& a = labels[i];
        const TLabel& b = again[i];
        if (!SameTimes(a.Start, b.Start) || !SameTimes(a.End, b.End) || a.ExtraLines != b.ExtraLines)
            std::abort();
        // Audacity and CSV keep a name whole unless a line end in it had to go; JSON always.
        if (kFormat == TLabelFormat::Json && (a.Text != b.Text || a.Id != b.Id || a.Color != b.Color || a.Point != b.Point))
            std::abort();
    }
    return 0;
}
