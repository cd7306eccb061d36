// libvorbisfile 1.3.7 leaks the serial-number list of a chained file's later link when that link
// fails to open (its header fetch fails, or a link after it does): it returns the error without
// freeing the list. A file is handed to vorbisfile only when it is one link, which vorbisfile
// decides by the last page's serial number, or when every link has a Vorbis stream with valid
// headers, so that no link can fail.
#include "AudioDecoder.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace sondrel::audio {
namespace {

//! Finds Ogg pages in bytes [begin, end) of a source, the way vorbisfile's page search does.
class PageWalker {
public:
    //! maxGap bounds the bytes searched past the previous page (or begin) for the next one.
    PageWalker(ByteSource& source, std::int64_t begin, std::int64_t end, std::int64_t maxGap = INT64_MAX)
        : source_(source), offset_(begin), end_(end), maxGap_(maxGap), searched_(begin)
    {
        ogg_sync_init(&sync_);
    }
    ~PageWalker() { ogg_sync_clear(&sync_); }
    PageWalker(const PageWalker&) = delete;
    PageWalker& operator=(const PageWalker&) = delete;

    //! The next page with a valid checksum; false at the end.
    bool next(ogg_page& page)
    {
        while (true) {
            long found = ogg_sync_pageseek(&sync_, &page);
            if (found > 0) {
                searched_ = offset_;
                return true;
            }
            if (found < 0)
                continue; // bytes skipped to the next capture pattern
            if (offset_ >= end_ || offset_ - searched_ > maxGap_)
                return false;
            const long wanted = static_cast<long>(std::min<std::int64_t>(8192, end_ - offset_));
            char* buffer = ogg_sync_buffer(&sync_, wanted);
            if (buffer == nullptr || source_.seek(offset_, SEEK_SET) < 0)
                return false;
            const std::size_t got = source_.read(buffer, static_cast<std::size_t>(wanted));
            if (got == 0)
                return false;
            ogg_sync_wrote(&sync_, static_cast<long>(got));
            offset_ += static_cast<std::int64_t>(got);
        }
    }

private:
    ByteSource& source_;
    std::int64_t offset_;
    std::int64_t end_;
    std::int64_t maxGap_;
    std::int64_t searched_;
    ogg_sync_state sync_ {};
};

bool contains(const std::vector<int>& serials, int serial)
{
    return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

//! Serial numbers of the pages that begin streams at the start of the file (the first link).
std::vector<int> firstLinkSerials(ByteSource& source)
{
    std::vector<int> serials;
    // vorbisfile looks no further than 64 KiB ahead for each of these pages.
    PageWalker walker(source, 0, source.size(), 65536);
    ogg_page page;
    while (walker.next(page) && ogg_page_bos(&page))
        serials.push_back(ogg_page_serialno(&page));
    return serials;
}

//! Serial number of the last page, searched as vorbisfile does: from ever earlier chunk starts.
bool lastPageSerial(ByteSource& source, int& serial)
{
    constexpr std::int64_t chunk = 65536;
    const std::int64_t end = source.size();
    for (std::int64_t begin = end; begin > 0;) {
        begin = std::max<std::int64_t>(0, begin - chunk);
        PageWalker walker(source, begin, end);
        ogg_page page;
        bool found = false;
        while (walker.next(page)) {
            serial = ogg_page_serialno(&page);
            found = true;
        }
        if (found)
            return true;
    }
    return false;
}

//! One link's Vorbis stream, fed page by page until its three headers are in.
class LinkCheck {
public:
    LinkCheck()
    {
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
    }
    ~LinkCheck()
    {
        if (streaming_)
            ogg_stream_clear(&stream_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
    }
    LinkCheck(const LinkCheck&) = delete;
    LinkCheck& operator=(const LinkCheck&) = delete;

    //! Takes a page of the link; false when the link cannot be opened.
    bool take(ogg_page& page)
    {
        const int serial = ogg_page_serialno(&page);
        if (ogg_page_bos(&page)) {
            if (contains(serials_, serial))
                return false;
            serials_.push_back(serial);
            if (!streaming_) {
                // The first stream whose first packet is a Vorbis identification header is the one read.
                ogg_stream_state candidate;
                ogg_stream_init(&candidate, serial);
                ogg_stream_pagein(&candidate, &page);
                ogg_packet packet;
                if (ogg_stream_packetout(&candidate, &packet) > 0 && vorbis_synthesis_idheader(&packet)) {
                    stream_ = candidate;
                    streaming_ = true;
                    if (vorbis_synthesis_headerin(&info_, &comment_, &packet) != 0)
                        return false;
                    headers_ = 1;
                    return pull();
                }
                ogg_stream_clear(&candidate);
            }
            return true;
        }
        if (!contains(serials_, serial))
            return false; // a page of no stream of this link: vorbisfile would see another link here
        if (streaming_ && serial == stream_.serialno && headers_ < 3) {
            ogg_stream_pagein(&stream_, &page);
            return pull();
        }
        return true;
    }

    //! True when the link's Vorbis headers are complete.
    bool complete() const { return headers_ == 3; }

private:
    bool pull()
    {
        ogg_packet packet;
        while (headers_ < 3) {
            int result = ogg_stream_packetout(&stream_, &packet);
            if (result == 0)
                return true;
            if (result < 0 || vorbis_synthesis_headerin(&info_, &comment_, &packet) != 0)
                return false;
            ++headers_;
        }
        return true;
    }

    std::vector<int> serials_;
    ogg_stream_state stream_ {};
    bool streaming_ {false};
    int headers_ {0};
    vorbis_info info_ {};
    vorbis_comment comment_ {};
};

//! Walks the whole file: every link must begin with a Vorbis stream whose headers decode.
bool everyLinkOpens(ByteSource& source)
{
    PageWalker walker(source, 0, source.size());
    std::unique_ptr<LinkCheck> link;
    bool previousBos = false;
    ogg_page page;
    while (walker.next(page)) {
        const bool bos = ogg_page_bos(&page) != 0;
        if (bos && !previousBos) {
            if (link && !link->complete())
                return false;
            link = std::make_unique<LinkCheck>();
        }
        previousBos = bos;
        if (!link || !link->take(page))
            return false;
    }
    return link && link->complete();
}

} // namespace

bool vorbisfileMayOpen(ByteSource& source)
{
    const std::vector<int> serials = firstLinkSerials(source);
    int last = 0;
    bool safe = serials.empty() || !lastPageSerial(source, last) || contains(serials, last) || everyLinkOpens(source);
    source.seek(0, SEEK_SET);
    return safe;
}

} // namespace sondrel::audio
