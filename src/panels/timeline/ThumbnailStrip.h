#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/Mutex.h"
#include "core/String.h"
#include "core/Thread.h"
#include "raster/RasterImage.h"

class CKvPaintScope;
class CKvShotClip;
class CKvRect;
class CKvTimelineView;
class IKvFrameCache;

/// The frame key of a shot's source at a timeline frame, RGB only; with a width and a height, at a quarter's
/// resolution and fitted into them. Empty when the shot shows nothing there.
[[nodiscard]] CKvString KvSourceFrameKey(CKvShotClip& shot, std::int32_t frame, std::int32_t width,
                                         std::int32_t height);

/// The strip of small pictures along the bottom of a timeline view, one for each 54-pixel slot. The frame key of
/// a slot is built on the main thread when the slot is first painted; a kept worker ("TLETimeLine") then loads
/// the requests one at a time through the frame cache, never touching a view, and posts a repaint to the main
/// thread. At most 200 drawn pictures are kept, the least recently drawn going first. The view owns the strip;
/// the strip stops its worker before it goes and whenever `Clear` is called.
class CKvThumbnailStrip {
public:
    static constexpr std::int32_t kSlotWidth = 54;
    static constexpr std::int32_t kSlotHeight = 36;
    static constexpr std::size_t kKeptPictures = 200;

    /// A slot handed from a strip that goes to the strip made in its place: its frame, the key it was made for and
    /// its picture (none for a frame with nothing to show).
    struct SKeptSlot {
        std::int64_t frame = 0;
        CKvString key;
        std::unique_ptr<CKvRasterImage> picture;
    };

    explicit CKvThumbnailStrip(CKvTimelineView& view);
    ~CKvThumbnailStrip();
    CKvThumbnailStrip(const CKvThumbnailStrip&) = delete;
    CKvThumbnailStrip& operator=(const CKvThumbnailStrip&) = delete;

    /// Draws the strip into the bottom of the view's rect `viewRect`; asks for the slots it lacks.
    void Paint(CKvPaintScope& scope, const CKvRect& viewRect);
    /// Forgets the waiting requests (the axis moved); drawn pictures stay.
    void DropRequests();
    /// Stops the worker, waiting for it, and forgets every picture.
    void Clear();
    /// Asks the worker to stop after its current request.
    void RequestStop();
    /// After an edit: forgets the slots whose frame no longer shows the source they were made for (a trim, a slide,
    /// a clip dropped into a gap), so that the next paint asks for them again. True when it forgot any.
    bool ForgetChanged();
    /// Stops the worker, waiting for it, and hands over the slots that are done: those with a picture, least
    /// recently drawn first, and those with nothing to show. The rest go with the waiting requests.
    [[nodiscard]] std::vector<SKeptSlot> Release();
    /// Starts from the slots a strip of the same timeline handed over (the views were made anew, after an undo
    /// for one), keeping those whose key still equals what their frame shows; the next paint asks for the rest.
    void Adopt(std::vector<SKeptSlot> slots);

    /// The frame key of the picture at a timeline frame: the lowest video track's source there, RGB only, at a
    /// quarter's resolution and fitted into a slot; empty when no video clip covers the frame.
    [[nodiscard]] CKvString BuildKey(std::int32_t frame) const;
    /// How many pictures are kept, and how many requests wait.
    [[nodiscard]] std::size_t GetPictureCount();
    [[nodiscard]] std::size_t GetRequestCount();
    /// The frame of each kept slot and the key it was made for, in frame order.
    [[nodiscard]] std::vector<std::pair<std::int64_t, CKvString>> GetKeys();

private:
    struct Entry {
        std::unique_ptr<CKvRasterImage> picture;  // null until loaded
        CKvString key;                            // empty: nothing to load at this frame
        bool requested = false;
        std::list<std::int64_t>::iterator drawn;  // valid while inDrawn
        bool inDrawn = false;
    };
    struct Request {
        std::int64_t frame;
        CKvString key;
    };
    class CWorker;

    void Touch(std::int64_t frame, Entry& entry);
    void StartWorker();
    /// Stores a loaded picture in the slot it was asked for, unless an edit has since made that slot anew; the
    /// worker calls it.
    void Deliver(const Request& request, std::unique_ptr<CKvRasterImage> picture);

    CKvTimelineView& m_view;
    CKvMutex m_mutex;
    // Guarded by m_mutex.
    std::map<std::int64_t, Entry> m_entries;
    std::list<std::int64_t> m_drawn;  // most recent at the back
    std::list<Request> m_requests;    // oldest first
    // The main thread's.
    std::unique_ptr<CWorker> m_worker;
};
