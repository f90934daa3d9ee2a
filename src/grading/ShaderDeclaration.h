#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/StringMap.h"

class CKvGradingLayer;
class CKvScriptInterpreter;

/// A texture input of a shader template: a LUT file parameter bound to a texture unit.
struct CKvShaderTextureDecl {
    /// The OpenGL targets the engines bind; 0 lets a texture list pick a cube or a 1D table by the file.
    enum ETarget : std::uint32_t {
        Automatic = 0,
        Texture1D = 0x0DE0,
        Texture2D = 0x0DE1,
        Texture3D = 0x806F,
        TextureRectangle = 0x84F5,
    };

    CKvString value;         // the layer's parameter of the name, else the default
    std::uint32_t unit = 0;  // never 0
    std::uint32_t target = Automatic;
    bool clampS = true;
    bool clampT = true;
    bool clampR = true;
    bool interpolate = true;
};

/// A table that a template's script fills from curves and the engines bind as a 2D texture: 1024 RGBA float
/// texels per row, every row alike. Each channel follows a curve named in the declaration, whose points are the
/// script variables name0, name1, … (x: input from 0 to 1, y: output) up to the first that does not exist; a
/// channel without a curve or points holds 1.
class CKvShaderLookupTable {
public:
    static constexpr std::uint32_t kWidth = 1024;

    CKvShaderLookupTable(std::uint32_t unit, std::uint32_t rows, std::vector<CKvString> channelCurves);

    /// Recomputes the table from the script's curves when their points changed; true when it did.
    bool Refresh(const CKvScriptInterpreter& script);
    [[nodiscard]] std::uint32_t GetUnit() const { return m_unit; }
    [[nodiscard]] std::uint32_t GetRows() const { return m_rows; }
    /// rows x 1024 RGBA floats, row by row.
    [[nodiscard]] const std::vector<float>& GetData() const { return m_data; }
    /// Changes with every recomputation: a texture made at another revision is stale.
    [[nodiscard]] std::uint64_t GetRevision() const { return m_revision; }

private:
    std::uint32_t m_unit;
    std::uint32_t m_rows;
    std::vector<CKvString> m_curves;  // r, g, b, a; empty: none
    std::vector<double> m_points;     // the points the table was computed from
    std::vector<float> m_data;
    std::uint64_t m_revision = 0;
};

/// Reads the declaration markup of a shader template for the engines: the parameters it declares (with their
/// defaults, into the layer), its texture inputs and lookup tables, its script and its passes. The panel builds
/// controls from the same markup; this reader only learns what rendering needs.
class CKvShaderDeclarationParser {
public:
    /// Adds each declared parameter to the layer (a parameter the layer has keeps its value and takes the
    /// declared default); fills the maps; with an interpreter declares every parameter that is no texture input
    /// as a variable with its value and compiles the script block. The SHADER element's "passes" (or its name
    /// and "secondpass") go into `passList` and its "MinPixelSize" into `minPixelSize`; both stay as they are
    /// without one. False, with a message, when the script does not compile.
    [[nodiscard]] static bool Parse(const CKvString& text, CKvGradingLayer& layer,
                                    CKvOwningStringMap<CKvShaderTextureDecl>& textures,
                                    CKvOwningStringMap<CKvShaderLookupTable>& lookupTables,
                                    CKvScriptInterpreter* script, CKvString& passList, double& minPixelSize,
                                    CKvString* error = nullptr);
};
