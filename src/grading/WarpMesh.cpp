#include "grading/WarpMesh.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "core/Dictionary.h"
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

std::unique_ptr<CKvWarpMesh> CKvWarpMesh::ReadText(const CKvString& text, std::unique_ptr<CKvError>& error,
                                                   const CKvString& path) {
    enum class EMapping { Unset, None, Normalized, Pixels } mapping = EMapping::Unset;
    std::uint32_t vertexCount = 0;
    std::uint32_t faceCount = 0;
    bool sampling = false;
    float anisotropy = 1.0f;
    std::vector<Vertex> vertices;
    std::vector<Face> faces;

    // A record that cannot be read ends the scan; the mesh may still be complete by then. When it is not,
    // that record is usually why, so the report names it and its line.
    const char* stoppedBy = nullptr;
    std::size_t stoppedAt = 0;
    CMeshScanner scan(text.View());
    while (!scan.AtEnd()) {
        const std::size_t mark = scan.Mark();
        const auto stop = [&](const char* literal) {
            stoppedBy = literal;
            stoppedAt = mark;
        };
        if (scan.Literal("#")) {
            scan.SkipLine();
            continue;
        }
        if (scan.Literal("VERTICES")) {
            if (!scan.Unsigned(vertexCount)) {
                stop("$$$/Errors/MeshVerticesRecord=The VERTICES record has no count");
                break;
            }
            continue;
        }
        if (scan.Literal("FACES")) {
            if (!scan.Unsigned(faceCount)) {
                stop("$$$/Errors/MeshFacesRecord=The FACES record has no count");
                break;
            }
            continue;
        }
        std::string word;
        if (scan.Literal("MAPPING")) {
            (void)scan.Word(word);
            if (EqualsNoCase(word, "NORMALIZED")) {
                mapping = EMapping::Normalized;
            } else if (EqualsNoCase(word, "PIXELS")) {
                mapping = EMapping::Pixels;
            } else if (EqualsNoCase(word, "NONE")) {
                mapping = EMapping::None;
            } else {
                stop("$$$/Errors/MeshMappingRecord=The MAPPING is not NORMALIZED, PIXELS or NONE");
                break;
            }
            continue;
        }
        if (scan.Literal("SAMPLING")) {
            (void)scan.Word(word);
            double value = 0;
            if (word == "LINEAR") {
                anisotropy = 1.0f;
            } else if (word == "ANISOTROPIC" && scan.Number(value)) {
                anisotropy = static_cast<float>(value);
            } else {
                stop("$$$/Errors/MeshSamplingRecord=The SAMPLING is not LINEAR or ANISOTROPIC with a number");
                break;
            }
            sampling = true;
            continue;
        }
        if (scan.Literal("[")) {
            if (faces.empty() && vertexCount == 0) {
                stop("$$$/Errors/MeshFaceBeforeVertices=A face comes before the VERTICES count");
                break;
            }
            if (faces.empty() && (faceCount < 1 || faceCount > 33000)) {
                stop("$$$/Errors/MeshFaceCount=The FACES count is not between 1 and 33000");
                break;
            }
            Face face;
            std::uint32_t n = 0;
            while (n < 4 && scan.Unsigned(face.index[n])) ++n;
            if (n < 3 || !scan.Literal("]")) {
                stop("$$$/Errors/MeshFaceRecord=A face is not three or four vertex numbers in brackets");
                break;
            }
            bool valid = true;
            for (std::uint32_t i = 0; i < n; ++i) valid = valid && face.index[i] < vertexCount;
            if (!valid) {
                stop("$$$/Errors/MeshFaceVertex=A face names a vertex beyond the VERTICES count");
                break;
            }
            face.corners = n;
            if (faces.size() < faceCount) faces.push_back(face);
            continue;
        }
        scan.Reset(mark);
        double v[5];
        int read = 0;
        while (read < 5 && scan.Number(v[read])) ++read;
        if (read < 5) {
            stop("$$$/Errors/MeshUnknownRecord=A record is neither a keyword, a face nor five vertex numbers");
            break;
        }
        if (vertices.empty() && (vertexCount < 3 || vertexCount > 100000)) {
            stop("$$$/Errors/MeshVertexCount=The VERTICES count is not between 3 and 100000");
            break;
        }
        if (vertices.size() < vertexCount) vertices.push_back({v[0], v[1], v[3], v[4], v[3], v[4], v[2]});
    }

    const char* rejected = nullptr;
    if (vertexCount == 0 || faceCount == 0) {
        rejected = "$$$/Errors/MeshCounts=The mesh declares no VERTICES or no FACES count";
    } else if (vertices.size() < vertexCount || faces.size() < faceCount) {
        rejected = "$$$/Errors/MeshShort=The mesh has fewer vertices or faces than it declares";
    } else if (!sampling) {
        rejected = "$$$/Errors/MeshNoSampling=The mesh has no SAMPLING record";
    } else if (mapping != EMapping::Normalized && mapping != EMapping::Pixels) {
        rejected = "$$$/Errors/MeshMapping=The mesh's MAPPING is not NORMALIZED or PIXELS";
    }
    if (rejected) {
        CKvDictionary& dictionary = CKvDictionary::Instance();
        error = std::make_unique<CKvError>(dictionary.Translate(CKvString(rejected)), path, 0, 0);
        if (stoppedBy) {
            const auto line =
                static_cast<std::int32_t>(std::count(text.View().begin(), text.View().begin() + stoppedAt, '\n')) + 1;
            error->AddChild(std::make_unique<CKvError>(dictionary.Translate(CKvString(stoppedBy)), path, line, 0));
        }
        return nullptr;
    }
    auto mesh = std::make_unique<CKvWarpMesh>();
    mesh->m_vertices = std::move(vertices);
    mesh->m_faces = std::move(faces);
    mesh->m_pixelMapping = mapping == EMapping::Pixels;
    mesh->m_anisotropy = anisotropy;
    mesh->Changed();  // a revision of its own, as a built mesh has: the screen keys its list by it
    return mesh;
}

std::unique_ptr<CKvWarpMesh> CKvWarpMesh::ReadFile(const CKvString& path, std::unique_ptr<CKvError>& error) {
    CKvString text;
    if (!LoadFromFile(text, path, true)) {
        error = std::make_unique<CKvError>(
            CKvDictionary::Instance().Translate(CKvString("$$$/Errors/MeshUnreadable=The mesh file cannot be read")),
            path, 0, 0);
        return nullptr;
    }
    return ReadText(text, error, path);
}
