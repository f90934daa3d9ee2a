#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// A shared block that the movie host child created, mapped here by its name. The name is removed as soon as the
/// block is mapped, so that nothing is left behind whichever side ends first. Unmapped when the object ends.
class CKvMovieHostBlock {
public:
    CKvMovieHostBlock() = default;
    CKvMovieHostBlock(const CKvMovieHostBlock&) = delete;
    CKvMovieHostBlock& operator=(const CKvMovieHostBlock&) = delete;
    ~CKvMovieHostBlock() { Unmap(); }

    /// Maps the block "/" + `name` of at least `bytes` bytes; false when it does not exist or is smaller. Only
    /// names the child gives ("Tintara" and a number) are accepted. Its first `populated` bytes (all by default)
    /// are mapped with their pages in place; the rest fault in when first touched.
    [[nodiscard]] bool Map(const std::string& name, std::size_t bytes, std::size_t populated = SIZE_MAX);
    void Unmap();

    [[nodiscard]] std::uint8_t* GetData() const { return m_data; }
    [[nodiscard]] std::size_t GetSize() const { return m_size; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
