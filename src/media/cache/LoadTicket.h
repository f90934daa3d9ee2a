#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SharedObject.h"
#include "core/String.h"
#include "core/settings/Property.h"
#include "imaging/FrameBuffer.h"
#include "imaging/PixelFormat.h"
#include "imaging/RenderQuality.h"
#include "media/cache/FrameLoader.h"

class CKvFrameCache;
class CKvFrameCacheEntry;

/// One load job: brings one frame into memory (read stage), decodes it (decode stage), converts it into the pixel
/// format the cache keeps, adds the metadata the stages collected and hands the picture to its entry.
///
/// Order of use: the loader's `CreateTicket`, `Load` (on a "FrameCache TicketLoader" thread or the caller's),
/// then `InsertInto`, which finishes the ticket on the calling thread or hands it to a kept "FrameLoader Ticket"
/// worker, and destroys it. One thread touches a ticket at a time: the cache hands it from thread to thread.
/// Synchronous users call `Load`, then `InsertInto` with no cache, and read the picture from the entry.
class CKvFrameLoaderTicket {
public:
    /// Counts the ticket in the loader's pending tickets until its read stage ends; keeps the loader alive.
    CKvFrameLoaderTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry, std::unique_ptr<CKvRenderQuality> quality);
    virtual ~CKvFrameLoaderTicket();
    CKvFrameLoaderTicket(const CKvFrameLoaderTicket&) = delete;
    CKvFrameLoaderTicket& operator=(const CKvFrameLoaderTicket&) = delete;

    /// Runs the read stage once. False when it failed: the entry then holds an error frame with the stage's
    /// text ("Error loading frame" when it gave none).
    [[nodiscard]] bool Load();

    /// Finishes the ticket and destroys it. A ticket whose `Load` never ran is destroyed without touching its
    /// entry. With a cache, work that is more than a hand-over (decoding, resizing, converting, aligning) goes to
    /// a ticket worker, waiting while the process already runs `GetTicketThreads` tickets there; the entry joins
    /// the cache's loaded frames when it is done.
    static void InsertInto(std::unique_ptr<CKvFrameLoaderTicket> ticket, CKvFrameCache* cache);

    /// Decode, convert and hand over; the body of a ticket worker, and the last step of a synchronous ticket.
    void Insert(CKvFrameCache* cache);

    /// Takes the frame (may be null) and gives the entry its picture, converted to `GetCacheFormat`.
    void ConvertForCache(std::unique_ptr<CKvFrameBuffer> frame, const CKvString& error);
    /// The pixel format the cache keeps for this ticket's quality.
    [[nodiscard]] CKvPixelFormat GetCacheFormat(const CKvFrameBuffer& frame) const;
    /// Moves the collected properties into the entry's picture and adds the four "General." properties.
    void MergeIntoFrame();
    /// Adds "Src.PathElement.0" (the file's name without extension), ".1" (the folder that holds it) and so on up
    /// to the root, and the drive of a foreign path above them.
    void AddPathElements(const CKvString& path);
    void AddProperty(std::unique_ptr<CKvProperty> property);

    /// Tickets queued for or running on the ticket workers, process-wide.
    [[nodiscard]] static std::int32_t GetRunningCount();
    /// Waits until no ticket handed over for `cache` is queued or running.
    static void WaitForTickets(const CKvFrameCache* cache);

    [[nodiscard]] CKvFrameCacheEntry& GetEntry() const { return m_entry; }
    [[nodiscard]] CKvFrameLoader& GetLoader() const { return *m_loader; }
    [[nodiscard]] const CKvRenderQuality& GetQuality() const { return *m_quality; }
    [[nodiscard]] const std::vector<std::unique_ptr<CKvProperty>>& GetProperties() const { return m_properties; }

protected:
    /// Brings the source bytes into memory; false, perhaps with a text in `error`, on failure.
    [[nodiscard]] virtual bool ReadStage(CKvString& error) = 0;
    /// Sets the result, or leaves it null with a text in `error`.
    virtual void DecodeStage(CKvString& error);

    void SetResult(std::unique_ptr<CKvFrameBuffer> result) { m_result = std::move(result); }
    [[nodiscard]] CKvFrameBuffer* GetResult() const { return m_result.get(); }

private:
    /// Whether the rest can stay on the cache thread: nothing to decode, resize, convert or align.
    [[nodiscard]] bool IsCheapToFinish() const;
    /// The decode stage timed into "Internal.Timing.TicketInsert".
    void TimedDecode(CKvString& error);
    /// Adds `ms` to the timing property of that name, or appends it: a loader that read the frame before the
    /// ticket existed has already timed that read into "Internal.Timing.TicketLoad".
    void AddTime(const char* name, double ms);

    CKvRef<CKvFrameLoader> m_loader;
    CKvFrameCacheEntry& m_entry;  // not owned: the cache keeps it in its entries while the ticket lives
    std::unique_ptr<CKvRenderQuality> m_quality;
    std::unique_ptr<CKvFrameBuffer> m_result;  // owned until it is handed to the entry
    bool m_readDone = false;
    std::vector<std::unique_ptr<CKvProperty>> m_properties;  // "Src." and "Internal." values for the picture
};
