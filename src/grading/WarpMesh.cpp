#include "grading/WarpMesh.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "core/PathOps.h"

void CKvWarpMesh::Changed() {
    static std::atomic<std::uint64_t> revisions{0};
    m_revision = ++revisions;
}

void CKvWarpMesh::AddTriangle(const Point p[3], const Point t[3]) {
    Face face;
    face.corners = 3;
    for (int i = 0; i < 3; ++i) {
        face.index[i] = static_cast<std::uint32_t>(m_vertices.size());
        m_vertices.push_back({p[i].x, p[i].y, t[i].x, t[i].y, t[i].x, t[i].y, 1.0});
    }
    m_faces.push_back(face);
    Changed();
}

void CKvWarpMesh::AddQuad(const Point p[4], const Point t[4]) {
    Face face;
    face.corners = 4;
    for (int i = 0; i < 4; ++i) {
        face.index[i] = static_cast<std::uint32_t>(m_vertices.size());
        m_vertices.push_back({p[i].x, p[i].y, t[i].x, t[i].y, t[i].x, t[i].y, 1.0});
    }
    m_faces.push_back(face);
    Changed();
}

void CKvWarpMesh::Clear() {
    m_vertices.clear();
    m_faces.clear();
    m_cachedSource = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    Changed();
}

bool CKvWarpMesh::UpdateDrawnCoordinates(const CKvRect& source) {
    if (m_pixelMapping || source == m_cachedSource) return false;
    m_cachedSource = source;
    for (Vertex& v : m_vertices) {
        v.drawnU = source.left + (source.right - source.left) * v.givenU;
        v.drawnV = source.top + (source.bottom - source.top) * v.givenV;
    }
    Changed();
    return true;
}

namespace {

/// A cursor over the mesh text that reads the way whitespace-skipping scan patterns do.
class CMeshScanner {
public:
    explicit CMeshScanner(std::string_view text) : m_text(text) {}

    void SkipBlanks() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
    }
    [[nodiscard]] bool AtEnd() {
        SkipBlanks();
        return m_at >= m_text.size();
    }
    [[nodiscard]] bool Literal(std::string_view word) {
        SkipBlanks();
        if (m_text.substr(m_at, word.size()) != word) return false;
        m_at += word.size();
        return true;
    }
    [[nodiscard]] bool Word(std::string& word) {
        SkipBlanks();
        const std::size_t start = m_at;
        while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) && m_at - start < 63)
            ++m_at;
        word.assign(m_text.substr(start, m_at - start));
        return !word.empty();
    }
    [[nodiscard]] bool Unsigned(std::uint32_t& value) {
        SkipBlanks();
        const char* begin = m_text.data() + m_at;
        const auto [end, error] = std::from_chars(begin, m_text.data() + m_text.size(), value);
        if (error != std::errc()) return false;
        m_at += static_cast<std::size_t>(end - begin);
        return true;
    }
    [[nodiscard]] bool Number(double& value) {
        SkipBlanks();
        std::size_t at = m_at;
        if (at < m_text.size() && m_text[at] == '+') ++at;  // from_chars takes no plus sign
        const char* begin = m_text.data() + at;
        const auto [end, error] = std::from_chars(begin, m_text.data() + m_text.size(), value);
        if (error != std::errc()) return false;
        m_at = at + static_cast<std::size_t>(end - begin);
        return true;
    }
    void SkipLine() {
        while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
    }
    [[nodiscard]] std::size_t Mark() const { return m_at; }
    void Reset(std::size_t mark) { m_at = mark; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

bool EqualsNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

std::unique_ptr<CKvWarpMesh> CKvWarpMesh::ReadText(const CKvString& text) {
    enum class EMapping { Unset, None, Normalized, Pixels } mapping = EMapping::Unset;
    std::uint32_t vertexCount = 0;
    std::uint32_t faceCount = 0;
    bool sampling = false;
    float anisotropy = 1.0f;
    std::vector<Vertex> vertices;
    std::vector<Face> faces;

    CMeshScanner scan(text.View());
    while (!scan.AtEnd()) {
        const std::size_t mark = scan.Mark();
        if (scan.Literal("#")) {
            scan.SkipLine();
            continue;
        }
        if (scan.Literal("VERTICES")) {
            if (!scan.Unsigned(vertexCount)) break;
            continue;
        }
        if (scan.Literal("FACES")) {
            if (!scan.Unsigned(faceCount)) break;
            continue;
        }
        std::string word;
        if (scan.Literal("MAPPING")) {
            if (!scan.Word(word)) break;
            if (EqualsNoCase(word, "NORMALIZED")) {
                mapping = EMapping::Normalized;
            } else if (EqualsNoCase(word, "PIXELS")) {
                mapping = EMapping::Pixels;
            } else if (EqualsNoCase(word, "NONE")) {
                mapping = EMapping::None;
            } else {
                break;
            }
            continue;
        }
        if (scan.Literal("SAMPLING")) {
            if (!scan.Word(word)) break;
            if (word == "LINEAR") {
                anisotropy = 1.0f;
            } else if (word == "ANISOTROPIC") {
                double value = 0;
                if (!scan.Number(value)) break;
                anisotropy = static_cast<float>(value);
            } else {
                break;
            }
            sampling = true;
            continue;
        }
        if (scan.Literal("[")) {
            if (faces.empty() && (faceCount < 1 || faceCount > 33000 || vertexCount == 0)) break;
            Face face;
            std::uint32_t n = 0;
            while (n < 4 && scan.Unsigned(face.index[n])) ++n;
            if (n < 3 || !scan.Literal("]")) break;
            bool valid = true;
            for (std::uint32_t i = 0; i < n; ++i) valid = valid && face.index[i] < vertexCount;
            if (!valid) break;
            face.corners = n;
            if (faces.size() < faceCount) faces.push_back(face);
            continue;
        }
        scan.Reset(mark);
        double v[5];
        int read = 0;
        while (read < 5 && scan.Number(v[read])) ++read;
        if (read < 5) break;
        if (vertices.empty() && (vertexCount < 3 || vertexCount > 100000)) break;
        if (vertices.size() < vertexCount) vertices.push_back({v[0], v[1], v[3], v[4], v[3], v[4], v[2]});
    }
    const bool accepted = vertexCount != 0 && faceCount != 0 && vertices.size() >= vertexCount &&
                          faces.size() >= faceCount && sampling &&
                          (mapping == EMapping::Normalized || mapping == EMapping::Pixels);
    if (!accepted) return nullptr;
    auto mesh = std::make_unique<CKvWarpMesh>();
    mesh->m_vertices = std::move(vertices);
    mesh->m_faces = std::move(faces);
    mesh->m_pixelMapping = mapping == EMapping::Pixels;
    mesh->m_anisotropy = anisotropy;
    mesh->Changed();  // a revision of its own, as a built mesh has: the screen keys its list by it
    return mesh;
}

std::unique_ptr<CKvWarpMesh> CKvWarpMesh::ReadFile(const CKvString& path) {
    CKvString text;
    if (!LoadFromFile(text, path, true)) return nullptr;
    return ReadText(text);
}
