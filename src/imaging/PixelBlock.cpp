#include "imaging/PixelBlock.h"

namespace pixelblock {

CKvRef<CKvSharedBuffer> Create(std::uint64_t bytes) {
    auto block = MakeRef<CKvSharedBuffer>(bytes);
    if (bytes != 0 && (block->GetData() == nullptr || block->GetUsableCapacity() < bytes)) return nullptr;
    return block;
}

CKvRef<CKvSharedBuffer> Wrap(std::uint8_t* data, std::uint64_t capacity) {
    return MakeRef<CKvSharedBuffer>(data, capacity, capacity);
}

std::uint8_t* Data(const CKvSharedBuffer& block) {
    return const_cast<CKvSharedBuffer&>(block).GetData();
}

std::uint64_t DataPosition(const CKvSharedBuffer& block) {
    return block.GetCapacity() - block.GetUsableCapacity();
}

std::uint64_t Room(const CKvSharedBuffer& block) {
    return block.GetData() ? block.GetUsableCapacity() : 0;
}

bool Owns(const CKvSharedBuffer& block) {
    return block.OwnsBlock();
}

bool Grow(CKvSharedBuffer& block, std::uint64_t room) {
    if (Room(block) >= room) return true;
    if (!block.OwnsBlock()) return false;
    return block.Reserve(DataPosition(block) + room, true) && Room(block) >= room;
}

bool Reserve(CKvSharedBuffer& block, std::uint64_t room) {
    if (!block.OwnsBlock()) return true;
    if (block.GetData() && Room(block) == room) return true;
    return block.Reserve(DataPosition(block) + room, false) && Room(block) >= room;
}

void MoveDataToBlockStart(CKvSharedBuffer& block) {
    block.AlignData(1);
}

}  // namespace pixelblock
