#include "imaging/PixelBlock.h"

namespace pixelblock {

CKvRef<CKvSharedBuffer> Create(std::uint64_t bytes) {
    auto block = MakeRef<CKvSharedBuffer>(bytes);
    if (bytes != 0 && (block->GetData() == nullptr || block->GetCapacity() < bytes)) return nullptr;
    return block;
}

CKvRef<CKvSharedBuffer> Wrap(std::uint8_t* data, std::uint64_t capacity) {
    return MakeRef<CKvSharedBuffer>(data, capacity, capacity);
}

std::uint8_t* Data(const CKvSharedBuffer& block) {
    return block.GetData();
}

std::uint64_t DataPosition(const CKvSharedBuffer& block) {
    return static_cast<std::uint64_t>(block.GetData() - block.GetBlock());
}

std::uint64_t Room(const CKvSharedBuffer& block) {
    const std::uint64_t position = DataPosition(block);
    return block.GetCapacity() > position ? block.GetCapacity() - position : 0;
}

bool Owns(const CKvSharedBuffer& block) {
    return block.OwnsMemory();
}

bool Grow(CKvSharedBuffer& block, std::uint64_t room) {
    if (Room(block) >= room) return true;
    if (!block.OwnsMemory()) return false;
    return block.Reserve(DataPosition(block) + room, true) && Room(block) >= room;
}

bool Reserve(CKvSharedBuffer& block, std::uint64_t room) {
    if (!block.OwnsMemory()) return true;
    if (Room(block) == room) return true;
    return block.Reserve(DataPosition(block) + room, false) && Room(block) >= room;
}

void SetDataPosition(CKvSharedBuffer& block, std::uint64_t position) {
    const std::uint64_t old = DataPosition(block);
    block.SetDataOffset(position);
    if (block.GetSize() != 0) block.SetSize(block.GetSize() + old - position);
}

}  // namespace pixelblock
