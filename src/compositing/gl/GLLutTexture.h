#pragma once

#include <array>
#include <cstdint>

#include "core/SharedObject.h"
#include "core/StringMap.h"

class CKvLut;
class CKvGLLutTexture;
class IKvSettings;

/// "/1D", "/2D", "/3D" or "/RECT" for the OpenGL targets of those names; null for any other value, whose pool key is
/// then the path alone.
[[nodiscard]] const char* GLTargetSuffix(std::uint32_t target);

/// Uploads a LUT into the texture bound to `target` on the active unit: a 1D table as a 1D texture (or size × 1 for
/// 2D and rectangle targets), a cube only as a 3D texture. RGBA 16-bit float when the driver has float textures and
/// "ColorTransforms.EnableFloatLUTs" (created as true) is on, else RGBA8. False, without uploading, for an empty
/// table, one larger than the driver takes, or a target that does not suit the table.
[[nodiscard]] bool UploadLut(const CKvLut& lut, std::uint32_t target, IKvSettings* settings);

/// The engine's LUT textures by key (path + target suffix; a path's letter case tells files apart, as the file
/// system does). The pool holds no reference: a texture enters when it is created and leaves when it is destroyed.
/// Lives on the GL thread.
class CKvGLTexturePool {
public:
    CKvGLTexturePool() = default;
    ~CKvGLTexturePool();
    CKvGLTexturePool(const CKvGLTexturePool&) = delete;
    CKvGLTexturePool& operator=(const CKvGLTexturePool&) = delete;

    /// A new texture with one reference, loaded from `path` as a cube (3D target) or a 1D table; never null, a
    /// failure shows as GL texture 0.
    [[nodiscard]] CKvRef<CKvGLLutTexture> Create(const CKvString& path, std::uint32_t target);
    /// The pooled texture of a key, without a reference; null when there is none.
    [[nodiscard]] CKvGLLutTexture* Find(const CKvString& key) const { return m_textures.Find(key); }
    /// A texture with one reference for the caller, or null. Target 0 finds or makes a cube, else a 1D table; a
    /// given target refuses a pooled texture of another target.
    [[nodiscard]] CKvRef<CKvGLLutTexture> Acquire(const CKvString& path, std::uint32_t target);
    [[nodiscard]] std::uint32_t GetCount() const { return m_textures.GetCount(); }

    /// Settings that decide float LUT textures; null reads the environment's user settings.
    void SetSettings(IKvSettings* settings) { m_settings = settings; }
    [[nodiscard]] IKvSettings* GetSettings() const { return m_settings; }

private:
    friend class CKvGLLutTexture;
    CKvStringMap<CKvGLLutTexture> m_textures{128, EKvKeyCase::Sensitive};
    IKvSettings* m_settings = nullptr;
};

/// A LUT on the graphics card, made from a file (pooled) or from a table in memory (the chained shaper of a
/// cube). Keeps the texture-coordinate mapping that puts the table's domain on texel centres. Reference counts
/// change atomically; everything else happens on the GL thread, which must also drop the last reference.
class CKvGLLutTexture : public CKvSharedObject {
public:
    /// A texture for a table held in memory; not pooled.
    CKvGLLutTexture(const CKvLut& lut, IKvSettings* settings);

    [[nodiscard]] const CKvString& GetName() const { return m_name; }
    [[nodiscard]] std::uint32_t GetTexture() const { return m_texture; }
    [[nodiscard]] std::uint32_t GetTarget() const { return m_target; }
    [[nodiscard]] std::uint32_t GetValueCount() const { return m_valueCount; }
    /// Entries per axis of the uploaded table (the texture's width).
    [[nodiscard]] std::uint32_t GetSize() const { return m_size; }
    [[nodiscard]] bool IsCube() const { return m_target == 0x806F; }
    [[nodiscard]] CKvGLLutTexture* GetChained() const { return m_chained.Get(); }
    [[nodiscard]] const std::array<float, 4>& GetScale() const { return m_scale; }
    [[nodiscard]] const std::array<float, 4>& GetOffset() const { return m_offset; }
    /// The last texture of the chain: the shaper when there is one. Its mapping applies to the colour first.
    [[nodiscard]] const CKvGLLutTexture& Innermost() const;
    /// The pool key: name + target suffix.
    [[nodiscard]] CKvString GetKey() const;

protected:
    ~CKvGLLutTexture() override;

private:
    friend class CKvGLTexturePool;
    CKvGLLutTexture(CKvGLTexturePool* pool, const CKvString& path, std::uint32_t target);
    void Upload(const CKvLut& lut, IKvSettings* settings);

    CKvString m_name;  // the file path; empty for a chained texture
    std::uint32_t m_texture = 0;
    std::uint32_t m_valueCount = 0;
    std::uint32_t m_size = 0;
    std::uint32_t m_target = 0;
    CKvGLTexturePool* m_pool = nullptr;
    std::array<float, 4> m_scale{1, 1, 1, 1};
    std::array<float, 4> m_offset{0, 0, 0, 0};
    CKvRef<CKvGLLutTexture> m_chained;
};

/// A LUT texture as a shader unit samples it: wrap per axis (GL_CLAMP_TO_EDGE or GL_REPEAT) and one filter for
/// minifying and magnifying (GL_LINEAR or GL_NEAREST). Holds one reference on the texture.
class CKvGLTexture {
public:
    CKvGLTexture(CKvRef<CKvGLLutTexture> texture, std::uint32_t wrapS, std::uint32_t wrapT, std::uint32_t wrapR,
                 std::uint32_t filter)
        : m_texture(std::move(texture)), m_wrapS(wrapS), m_wrapT(wrapT), m_wrapR(wrapR), m_filter(filter) {}

    /// Binds the chained shaper to `unit` and the texture to the next unit (or the texture alone to `unit`), and
    /// leaves unit 0 active.
    void Bind(std::uint32_t unit) const;
    [[nodiscard]] CKvGLLutTexture* Get() const { return m_texture.Get(); }

private:
    CKvRef<CKvGLLutTexture> m_texture;
    std::uint32_t m_wrapS, m_wrapT, m_wrapR, m_filter;
};
