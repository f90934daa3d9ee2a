#include "media/cache/LoadTicket.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "core/Clock.h"
#include "core/Path.h"
#include "core/SystemInfo.h"
#include "imaging/ImageBuffer.h"
#include "media/cache/FrameCache.h"
#include "media/cache/FrameCacheEntry.h"

namespace {

/// The text stored as "General.ProductBuild".
constexpr const char* kProductBuild = "6.0.0";

double MillisecondsSince(std::uint64_t startNs) {
    return static_cast<double>(CKvClock::Instance().Now() - startNs) * 1e-6;
}

CKvString WithoutBlanks(CKvString text) {
    text.ReplaceChar(' ', '_');
    return text;
}

/// The kept "FrameLoader Ticket" workers of the process: they decode, convert and hand over the tickets that
/// the cache threads pass on. At most a cache's `GetTicketThreads` of its tickets are queued or running at once;
/// the handing thread waits on a condition variable for room, the workers wait for tickets. A worker is added
/// when the queued tickets outnumber the idle workers, and kept for the life of the process.
class CKvTicketWorkers {
public:
    static CKvTicketWorkers& Instance() {
        // Never destroyed: a worker may still be waiting while the process's exit handlers run.
        static CKvTicketWorkers* const workers = new CKvTicketWorkers;
        return *workers;
    }

    void Submit(std::unique_ptr<CKvFrameLoaderTicket> ticket, CKvFrameCache* cache) {
        std::unique_lock lock(m_mutex);
        // Each cache limits its own tickets: the private caches of a render's renderers finish theirs side by side.
        m_room.wait(lock, [&] {
            const auto queued = m_perCache.find(cache);
            return (queued == m_perCache.end() ? 0 : queued->second) <
                   static_cast<std::int32_t>(cache->GetTicketThreads());
        });
        ++m_running;
        ++m_perCache[cache];
        m_queue.push_back({std::move(ticket), cache});
        // Idle workers that have not taken a queued ticket yet count for that ticket.
        if (m_idle < static_cast<std::int32_t>(m_queue.size())) {
            auto worker = std::make_unique<Worker>(*this);
            if (worker->Start()) {
                m_workers.push_back(std::move(worker));
                ++m_idle;
            }
        }
        lock.unlock();
        m_work.notify_one();
    }

    [[nodiscard]] std::int32_t GetRunning() {
        const std::lock_guard lock(m_mutex);
        return m_running;
    }

    void WaitFor(const CKvFrameCache* cache) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return !m_perCache.contains(cache); });
    }

private:
    struct Job {
        std::unique_ptr<CKvFrameLoaderTicket> ticket;
        CKvFrameCache* cache;
    };

    class Worker : public CKvThread {
    public:
        explicit Worker(CKvTicketWorkers& owner) : CKvThread("FrameLoader Ticket"), m_owner(owner) {}

    protected:
        void Run() override { m_owner.Serve(); }

    private:
        CKvTicketWorkers& m_owner;
    };

    void Serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [&] { return !m_queue.empty(); });
            Job job = std::move(m_queue.front());
            m_queue.pop_front();
            --m_idle;
            lock.unlock();
            job.ticket->Insert(job.cache);
            job.ticket.reset();
            lock.lock();
            ++m_idle;
            --m_running;
            if (--m_perCache[job.cache] == 0) m_perCache.erase(job.cache);
            m_room.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;  // workers wait for jobs
    std::condition_variable m_room;  // handing threads wait for room, destroyed caches for their last ticket
    // By m_mutex.
    std::deque<Job> m_queue;
    std::int32_t m_running = 0;  // queued or running
    std::int32_t m_idle = 0;
    std::unordered_map<const CKvFrameCache*, std::int32_t> m_perCache;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

}  // namespace

CKvFrameLoaderTicket::CKvFrameLoaderTicket(CKvFrameLoader& loader, CKvFrameCacheEntry& entry,
                                           std::unique_ptr<CKvRenderQuality> quality)
    : m_loader(CKvRef<CKvFrameLoader>::Retain(&loader)),
      m_entry(entry),
      m_quality(quality != nullptr ? std::move(quality) : std::make_unique<CKvRenderQuality>()) {
    m_loader->m_pendingTickets.fetch_add(1, std::memory_order_acq_rel);
}

CKvFrameLoaderTicket::~CKvFrameLoaderTicket() {
    if (!m_readDone) m_loader->m_pendingTickets.fetch_sub(1, std::memory_order_acq_rel);
}

void CKvFrameLoaderTicket::DecodeStage(CKvString& /*error*/) {}

bool CKvFrameLoaderTicket::Load() {
    if (m_readDone) return true;
    const std::uint64_t start = CKvClock::Instance().Now();
    m_readDone = true;
    CKvString error;
    const bool read = ReadStage(error);
    if (!read) {
        if (error.IsEmpty()) error = "Error loading frame";
        m_entry.SetFrame(nullptr, error);
        // The error frame names the frame it stands for, as the picture would have: burn-ins read it.
        MergeIntoFrame();
    }
    AddTime("Internal.Timing.TicketLoad", MillisecondsSince(start));
    m_loader->m_pendingTickets.fetch_sub(1, std::memory_order_acq_rel);
    return read;
}

void CKvFrameLoaderTicket::InsertInto(std::unique_ptr<CKvFrameLoaderTicket> ticket, CKvFrameCache* cache) {
    if (ticket == nullptr || !ticket->m_readDone) return;  // never read: the entry stays untouched
    if (!ticket->m_entry.GetError().IsEmpty()) {
        if (cache != nullptr) cache->AddLoaded(ticket->m_entry);
        return;
    }
    if (cache != nullptr && !ticket->IsCheapToFinish()) {
        CKvTicketWorkers::Instance().Submit(std::move(ticket), cache);
        return;
    }
    ticket->Insert(cache);
}

void CKvFrameLoaderTicket::Insert(CKvFrameCache* cache) {
    CKvString error;
    if (m_result == nullptr) TimedDecode(error);
    ConvertForCache(std::move(m_result), error);
    if (cache != nullptr) cache->AddLoaded(m_entry);
}

std::int32_t CKvFrameLoaderTicket::GetRunningCount() {
    return CKvTicketWorkers::Instance().GetRunning();
}

void CKvFrameLoaderTicket::WaitForTickets(const CKvFrameCache* cache) {
    CKvTicketWorkers::Instance().WaitFor(cache);
}

bool CKvFrameLoaderTicket::IsCheapToFinish() const {
    if (!m_quality->GetSize().IsIdentity() || m_result == nullptr) return false;
    if (!m_result->IsKindOf<CKvImageBuffer>()) return true;
    const auto& image = static_cast<const CKvImageBuffer&>(*m_result);
    const auto address = reinterpret_cast<std::uintptr_t>(image.GetData());
    return image.GetFormat() == GetCacheFormat(image) && address % 16 == 0;
}

void CKvFrameLoaderTicket::TimedDecode(CKvString& error) {
    const std::uint64_t start = CKvClock::Instance().Now();
    DecodeStage(error);
    AddProperty(std::make_unique<CKvProperty>("Internal.Timing.TicketInsert", MillisecondsSince(start)));
}

void CKvFrameLoaderTicket::AddTime(const char* name, double ms) {
    for (const auto& property : m_properties) {
        if (property->GetName() != name) continue;
        property->SetDouble(property->GetDouble(0.0) + ms);
        return;
    }
    AddProperty(std::make_unique<CKvProperty>(name, ms));
}

void CKvFrameLoaderTicket::ConvertForCache(std::unique_ptr<CKvFrameBuffer> frame, const CKvString& error) {
    if (frame == nullptr) {
        m_entry.SetFrame(nullptr, error);
        MergeIntoFrame();
        return;
    }
    const std::uint64_t start = CKvClock::Instance().Now();
    frame->GetMetadata().RemoveEmpty();

    // Another kind of frame buffer (the UI's raster image) becomes an image buffer over a copy of its pixels.
    if (!frame->IsKindOf<CKvImageBuffer>()) {
        CKvImageBuffer view(*frame);
        std::unique_ptr<CKvImageBuffer> copy = view.ConvertCopy(view.GetFormat());
        if (copy != nullptr) {
            CKvFrameBuffer::CopyAttributes(*copy, *frame, true);
            copy->Attributes().isErrorFrame = frame->Attributes().isErrorFrame;
        }
        frame = std::move(copy);
    }

    if (frame == nullptr) {
        m_entry.SetFrame(nullptr, "Failed to convert frame to cache format");
    } else if (m_quality->GetDepth() == EDepthKind::Transparent) {
        m_entry.SetFrame(std::move(frame), CKvString());
    } else {
        auto& image = static_cast<CKvImageBuffer&>(*frame);
        if (image.ConvertInPlace(GetCacheFormat(image))) {
            image.AlignData();
            m_entry.SetFrame(std::move(frame), CKvString());
        } else {
            frame.reset();
            m_entry.SetFrame(nullptr, "Failed to convert frame to cache format");
        }
    }
    if (!m_quality->GetSize().IsIdentity()) m_entry.ScaleFrom(m_quality->GetSize(), nullptr);
    AddTime("Internal.Timing.TicketInsert", MillisecondsSince(start));
    MergeIntoFrame();
}

CKvPixelFormat CKvFrameLoaderTicket::GetCacheFormat(const CKvFrameBuffer& frame) const {
    CKvPixelFormat source(frame.HasAlpha() ? EPixelLayout::Rgba : EPixelLayout::Rgb, EPixelPrecision::Bits8,
                          frame.GetChannelOrder(), false, frame.IsTopToBottom());
    if (frame.IsKindOf<CKvImageBuffer>()) source = static_cast<const CKvImageBuffer&>(frame).GetFormat();

    const bool errorFrame = frame.Attributes().isErrorFrame;
    const EDepthKind depth = m_quality->GetDepth();
    EPixelPrecision precision = EPixelPrecision::Bits8;
    EChannelOrder order = source.GetChannelOrder();
    if (!errorFrame) {
        switch (depth) {
            case EDepthKind::Max16f:
                precision =
                    source.GetPrecision() == EPixelPrecision::Bits8 || source.GetPrecision() == EPixelPrecision::Int16
                        ? source.GetPrecision()
                        : EPixelPrecision::Half;
                break;
            case EDepthKind::Float32:
                precision = EPixelPrecision::Float;
                order = EChannelOrder::Rgb;
                break;
            case EDepthKind::Transparent:
                precision = source.GetPrecision();
                break;
            case EDepthKind::Default:
            case EDepthKind::Bits8:
                break;
        }
    }
    CKvPixelFormat format(source.IsIntensity() ? EPixelLayout::Intensity : EPixelLayout::Rgba, precision, order, false,
                          source.IsTopToBottom());
    format.AlignStride(frame.GetWidth());
    return format;
}

void CKvFrameLoaderTicket::MergeIntoFrame() {
    CKvFrameBuffer* frame = m_entry.GetFrame();
    if (frame == nullptr) return;
    CKvMetadata& metadata = frame->GetMetadata();
    for (auto& property : m_properties) metadata.Add(std::move(property));
    m_properties.clear();
    metadata.Add("General.ComputerName", WithoutBlanks(ComputerName()));
    metadata.Add("General.ProductName", WithoutBlanks("Tintara"));
    metadata.Add("General.ProductBuild", kProductBuild);
    metadata.Add("General.UserName", WithoutBlanks(UserName()));
}

void CKvFrameLoaderTicket::AddPathElements(const CKvString& path) {
    CKvString drive, folder, name;
    SplitPath(path, &drive, &folder, &name, nullptr);
    AddProperty(std::make_unique<CKvProperty>("Src.PathElement.0", name));
    folder.Trim("/");
    while (folder.Replace("//", "/")) {
    }
    const int count = folder.IsEmpty() ? 0 : folder.Count('/') + 1;
    if (!drive.IsEmpty())
        AddProperty(std::make_unique<CKvProperty>("Src.PathElement." + CKvString::FromInt(count + 1), drive));
    int number = count;
    CKvString element;
    while (folder.NextToken("/", element)) {
        AddProperty(std::make_unique<CKvProperty>("Src.PathElement." + CKvString::FromInt(number), element));
        --number;
    }
}

void CKvFrameLoaderTicket::AddProperty(std::unique_ptr<CKvProperty> property) {
    if (property != nullptr) m_properties.push_back(std::move(property));
}
