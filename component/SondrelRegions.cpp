/*
 * Keeps an item's regions as owned pointers in the order they were added. Each region gets a key
 * from a counter that only grows, and an index equal to its place in the list. Every change to the
 * list happens under the owner item's RenderCriticalSection, marks the search index stale and asks
 * the component for a frame. The host handlers run outside that lock, so Add, Delete and
 * MoveByUser look the region up again afterwards. Overlapping rebuilds the start-sorted spans and
 * their segment tree on the first query after a change.
 */
#include "component/SondrelRegions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "component/Sondrel3D.h"
#include "component/SondrelItems.h"

namespace {

// Swaps reversed ends, so 5..2 becomes 2..5.
void Order(TSondrelRegionData& data)
{
    if (data.End < data.Start)
        std::swap(data.Start, data.End);
}

// Add, Change, Append and Assign drop data whose ends are NaN or infinite.
bool Finite(const TSondrelRegionData& data) { return std::isfinite(data.Start) && std::isfinite(data.End); }

} // namespace

TSondrelRegions::TSondrelRegions(TSondrelItem* owner) : Owner(owner) {}

TSondrelRegions::~TSondrelRegions() = default;

void TSondrelRegions::Changed()
{
    // The caller holds the render lock. A stale index makes the next Overlapping call rebuild
    // before it searches.
    FIndexStale = true;
    if (TSondrel3D* component = Owner->Component())
        component->RequestFrame();
}

void TSondrelRegions::Renumber()
{
    // After an erase, the indices past the gap would be off by one. Overlapping's marking pass
    // needs Index to equal the list position.
    for (std::size_t i = 0; i < FList.size(); ++i)
        FList[i]->FIndex = static_cast<std::int32_t>(i);
}

TSondrelRegion* TSondrelRegions::Add(TSondrelRegionData data)
{
    if (!Finite(data))
        return nullptr;
    Order(data);
    auto created = std::make_unique<TSondrelRegion>();
    TSondrelRegion* region = created.get();
    region->FData = std::move(data);
    {
        // The key and index are set and the region is pushed under the lock that the drawing
        // thread reads regions under.
        std::lock_guard lock(Owner->RenderCriticalSection);
        region->FKey = FNextKey++;
        region->FIndex = Count();
        FList.push_back(std::move(created));
        Changed();
    }
    TSondrel3D* component = Owner->Component();
    if (component && !component->NotifyRegionChange(Owner, region, TSondrelRegionChangeType::sdrctAdd)) {
        // Refused: gone again, unless the handler removed it already.
        std::lock_guard lock(Owner->RenderCriticalSection);
        // Matches by pointer rather than by index, because the handler may already have erased or
        // added entries.
        auto it = std::find_if(FList.begin(), FList.end(), [region](const auto& r) { return r.get() == region; });
        if (it != FList.end())
            FList.erase(it);
        Renumber();
        Changed();
        return nullptr;
    }
    return region;
}

bool TSondrelRegions::Delete(TSondrelRegion* region)
{
    // Finding the region by its own key proves it belongs to this list. A region of another item,
    // or one already deleted, fails here.
    if (!region || Find(region->Key()) != region)
        return false;
    // Only the key is used once the handler has run, since the handler may have removed the
    // region.
    const std::uint64_t key = region->Key();
    TSondrel3D* component = Owner->Component();
    if (component && !component->NotifyRegionChange(Owner, region, TSondrelRegionChangeType::sdrctDelete))
        return false;
    // The handler may have changed the list: look for the region again.
    std::lock_guard lock(Owner->RenderCriticalSection);
    auto it = std::find_if(FList.begin(), FList.end(), [key](const auto& r) { return r->Key() == key; });
    if (it == FList.end())
        return false;
    FList.erase(it);
    Renumber();
    Changed();
    // The erase has already destroyed the region, so only its key goes to the component.
    if (component)
        component->RegionRemoved(Owner, key);
    return true;
}

void TSondrelRegions::Change(TSondrelRegion* region, TSondrelRegionData data)
{
    if (!region || !Finite(data))
        return;
    Order(data);
    std::lock_guard lock(Owner->RenderCriticalSection);
    region->FData = std::move(data);
    Changed();
}

bool TSondrelRegions::MoveByUser(TSondrelRegion* region, double start, double end)
{
    if (!region || !std::isfinite(start) || !std::isfinite(end))
        return false;
    const std::uint64_t key = region->Key();
    const TSondrelRegionData before = region->FData;
    {
        std::lock_guard lock(Owner->RenderCriticalSection);
        // Start and end arrive separately and are put in order here. MoveByUser(r, 8, 3) gives
        // 3..8.
        region->FData.Start = std::min(start, end);
        region->FData.End = std::max(start, end);
        Changed();
    }
    TSondrel3D* component = Owner->Component();
    if (component && !component->NotifyRegionChange(Owner, region, TSondrelRegionChangeType::sdrctMove)) {
        // Refused: back where it was, if the handler left it in the list.
        std::lock_guard lock(Owner->RenderCriticalSection);
        // Only the ends are restored, so any other data the handler changed stays as it is.
        if (TSondrelRegion* still = Find(key)) {
            still->FData.Start = before.Start;
            still->FData.End = before.End;
        }
        Changed();
        return false;
    }
    return true;
}

void TSondrelRegions::Clear()
{
    // The regions are swapped out under the lock but destroyed only when Gone leaves scope. That
    // happens after RegionRemoved has read each key, outside the lock.
    std::vector<std::unique_ptr<TSondrelRegion>> gone;
    {
        std::lock_guard lock(Owner->RenderCriticalSection);
        gone.swap(FList);
        Changed();
    }
    if (TSondrel3D* component = Owner->Component())
        for (const auto& region : gone)
            component->RegionRemoved(Owner, region->Key());
}

void TSondrelRegions::Append(const std::vector<TSondrelRegionData>& regions)
{
    std::lock_guard lock(Owner->RenderCriticalSection);
    for (TSondrelRegionData data : regions) {
        if (!Finite(data))
            continue;
        Order(data);
        auto region = std::make_unique<TSondrelRegion>();
        region->FData = std::move(data);
        region->FKey = FNextKey++;
        // Count() before the push is the new position. Appending keeps both indices and ascending
        // keys valid without Renumber.
        region->FIndex = Count();
        FList.push_back(std::move(region));
    }
    Changed();
}

void TSondrelRegions::Assign(const std::vector<TSondrelRegionData>& regions)
{
    // The new list is built outside the lock, so the lock is held only for the swap and
    // renumbering.
    std::vector<std::unique_ptr<TSondrelRegion>> list;
    list.reserve(regions.size());
    for (TSondrelRegionData data : regions) {
        if (!Finite(data))
            continue;
        Order(data);
        auto region = std::make_unique<TSondrelRegion>();
        region->FData = std::move(data);
        list.push_back(std::move(region));
    }
    std::vector<std::unique_ptr<TSondrelRegion>> gone;
    {
        std::lock_guard lock(Owner->RenderCriticalSection);
        gone.swap(FList);
        FList = std::move(list);
        // Fresh keys from the counter mean no replaced region's key is reused, and they ascend in
        // list order as Find requires.
        for (auto& region : FList)
            region->FKey = FNextKey++;
        Renumber();
        Changed();
    }
    if (TSondrel3D* component = Owner->Component())
        for (const auto& region : gone)
            component->RegionRemoved(Owner, region->Key());
}

TSondrelRegion* TSondrelRegions::Items(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        throw ESondrelListIndexError(index, Count());
    return FList[static_cast<std::size_t>(index)].get();
}

// Keys ascend because each new region is appended with a larger key and erasures keep the order.
// Key 0 is never issued, so it finds null.
TSondrelRegion* TSondrelRegions::Find(std::uint64_t key) const
{
    // Keys grow with the list order: a binary search finds them.
    auto it = std::lower_bound(FList.begin(), FList.end(), key, [](const auto& r, std::uint64_t k) { return r->Key() < k; });
    return it != FList.end() && (*it)->Key() == key ? it->get() : nullptr;
}

void TSondrelRegions::BuildIndex() const
{
    FByStart.clear();
    FByStart.reserve(FList.size());
    for (const auto& region : FList)
        FByStart.push_back({ region->FData.Start, region->FData.End, region.get() });
    std::sort(FByStart.begin(), FByStart.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    // The leaf count is rounded up to a power of two. For 5 regions that is 8 leaves and 16 slots,
    // with node 1 as the root. The 3 unused leaves hold -infinity and never reach From.
    FLeaves = 1;
    while (FLeaves < FByStart.size())
        FLeaves *= 2;
    FMaxEnd.assign(2 * FLeaves, -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < FByStart.size(); ++i)
        FMaxEnd[FLeaves + i] = FByStart[i].End;
    for (std::size_t node = FLeaves - 1; node >= 1; --node)
        FMaxEnd[node] = std::max(FMaxEnd[2 * node], FMaxEnd[2 * node + 1]);
    FIndexStale = false;
}

std::vector<const TSondrelRegion*> TSondrelRegions::Overlapping(double from, double to) const
{
    std::lock_guard lock(Owner->RenderCriticalSection);
    std::vector<const TSondrelRegion*> found;
    // An empty list, a From above To, or a NaN bound gives an empty result.
    if (FList.empty() || !(from <= to))
        return found;
    if (FIndexStale)
        BuildIndex();
    // Candidates start at or before To: a prefix of the sorted list. Within it, descend only into
    // stretches whose largest end reaches From.
    const std::size_t prefix = static_cast<std::size_t>(
        std::upper_bound(FByStart.begin(), FByStart.end(), to, [](double v, const TSpan& s) { return v < s.Start; }) - FByStart.begin());
    if (prefix == 0)
        return found;
    std::vector<std::size_t> stack { 1 };
    std::vector<std::size_t> hits;
    while (!stack.empty()) {
        const std::size_t node = stack.back();
        stack.pop_back();
        if (FMaxEnd[node] < from)
            continue;
        // The leaves below Node are [first, first + width).
        std::size_t width = 1, first = node;
        while (first < FLeaves) {
            first *= 2;
            width *= 2;
        }
        first -= FLeaves;
        // The leaves are sorted by start, so a subtree starting at or past Prefix holds no
        // candidate.
        if (first >= prefix)
            continue;
        // A leaf reached here has Start at most To and End at least From, so it overlaps.
        if (width == 1) {
            hits.push_back(first);
            continue;
        }
        // The right child is pushed first, so the left is popped first and hits come out in start
        // order.
        stack.push_back(2 * node + 1);
        stack.push_back(2 * node);
    }
    found.reserve(hits.size());
    // With 1000 regions, 63 or more hits (63 × 16 = 1008) take the marking pass, and 62 or fewer
    // are sorted.
    if (hits.size() * 16 >= FList.size()) {
        // Much of the list: marking and walking it in order beats sorting the hits (a whole view
        // at zoom 1 holds every region).
        std::vector<bool> hit(FList.size(), false);
        for (std::size_t h : hits)
            hit[static_cast<std::size_t>(FByStart[h].Region->Index())] = true;
        for (std::size_t i = 0; i < FList.size(); ++i)
            if (hit[i])
                found.push_back(FList[i].get());
        return found;
    }
    for (std::size_t h : hits)
        found.push_back(FByStart[h].Region);
    // Sorting by Index restores drawing order.
    std::sort(found.begin(), found.end(), [](const TSondrelRegion* a, const TSondrelRegion* b) { return a->Index() < b->Index(); });
    return found;
}

TSondrelRegion* TSondrelRegions::TopAt(double value, double tolerance) const
{
    // A negative tolerance widens the range the same as its absolute value.
    tolerance = std::fabs(tolerance);
    const auto found = Overlapping(value - tolerance, value + tolerance);
    // The last region in drawing order is the one drawn on top.
    return found.empty() ? nullptr : const_cast<TSondrelRegion*>(found.back());
}
