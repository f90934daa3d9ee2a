#include <gtest/gtest.h>

#include "cpushader/ArbPrinter.h"
#include "cpushader/EffectCatalogue.h"
#include "cpushader/ShaderTestImages.h"

TEST(ArbPrinter, PrintsASignPreservingPowerAsCheckedByHand) {
    // v = c * slope + offset; red becomes sign(v.r) * pow(|v.r|, power.x).
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue slope = b.Parameter("slope");
        const CKvShaderValue offset = b.Parameter("offset");
        const CKvShaderValue power = b.Parameter("power");
        const CKvShaderValue c = b.Texel(0, b.PixelCentre());
        const CKvShaderValue v = b.Mad(c, slope, offset);
        const CKvShaderValue p = b.Pow(b.Abs(v.x()), power.x());
        b.SetResult(v.With(0, b.Cmp(v.x(), b.Neg(p), p)));
    });
    EXPECT_STREQ(PrintArbProgram(program).GetText(),
                 "!!ARBfp1.0\n"
                 "# test: printed from the CPU machine's program; rectangle units clamp to the edge.\n"
                 "PARAM __rowOrder = program.local[0];\n"
                 "PARAM slope = program.local[1];\n"
                 "PARAM offset = program.local[2];\n"
                 "PARAM power = program.local[3];\n"
                 "PARAM c0 = {0, 0, 0, 0};\n"
                 "TEMP t0, t1, t2, t3;\n"
                 "TEX t0, fragment.texcoord[0], texture[0], RECT;\n"
                 "MAD t1, t0, slope, offset;\n"
                 "ABS t0.x, t1.x;\n"
                 // The power of a base at or below zero is 0, as on the processor.
                 "POW t3.x, t0.x, power.x;\n"
                 "CMP t2.x, -t0.x, t3.x, c0.x;\n"
                 "MOV t0.x, -t2.x;\n"
                 "CMP t3.x, t1.x, t0.x, t2.x;\n"
                 "MOV t0.x, t3.xxxx;\n"
                 "MOV t0.yzw, t1.xyzw;\n"
                 "MOV result.color, t0;\n"
                 "END\n");
}

TEST(ArbPrinter, BridgesRowOrderEdgesAndTheReciprocalOfZero) {
    const CKvShaderProgram program = shadertest::Build([](CKvShaderBuilder& b) {
        const CKvShaderValue pixel = b.PixelCentre();
        const CKvShaderValue below = b.Texel(0, b.Add(pixel, b.Constant(0, 1, 0, 0)));  // one row down
        const CKvShaderValue graded = b.Lookup3D(3, below);
        b.SetResult(graded.With(3, b.Rcp(pixel.y())));
    });
    EXPECT_STREQ(PrintArbProgram(program).GetText(),
                 "!!ARBfp1.0\n"
                 "# test: printed from the CPU machine's program; rectangle units clamp to the edge.\n"
                 "PARAM __rowOrder = program.local[0];\n"
                 "PARAM __edge3 = program.local[1];\n"
                 "PARAM c0 = {0, 1, 0, 0};\n"
                 "TEMP pix;\n"
                 "TEMP t0, t1, t2;\n"
                 // The machine's rows count from the top; the engine says how its texture lies.
                 "MAD pix, fragment.texcoord[0], __rowOrder.wxzz, __rowOrder.zyzz;\n"
                 "ADD t0, pix, c0.xyxx;\n"
                 "MAD t2, t0, __rowOrder.wxww, __rowOrder.zyzz;\n"
                 "TEX t1, t2, texture[0], RECT;\n"
                 // Tables stop where the processor's interpolation stops.
                 "MIN t2, t1, __edge3;\n"
                 "TEX t0, t2, texture[3], 3D;\n"
                 // (r + r) - (v r) r: NaN for 0, as on the processor.
                 "RCP t2.x, pix.y;\n"
                 "ADD t2.y, t2.x, t2.x;\n"
                 "MUL t2.z, pix.y, t2.x;\n"
                 "MUL t2.z, t2.z, t2.x;\n"
                 "SUB t1.x, t2.y, t2.z;\n"
                 "MOV t2.xyz, t0.xyzx;\n"
                 "MOV t2.w, t1.xxxx;\n"
                 "MOV result.color, t2;\n"
                 "END\n");
}

TEST(ArbPrinter, PrintsEveryEffectOfTheTable) {
    for (const CKvCpuEffect& effect : CpuEffectTable()) {
        const CKvString text = PrintArbProgram(BuildCpuEffect(effect));
        EXPECT_EQ(text.Find("!!ARBfp1.0\n"), 0) << effect.name;
        EXPECT_NE(text.Find("MOV result.color, "), -1) << effect.name;
        EXPECT_EQ(text.Find("END\n"), text.GetLength() - 4) << effect.name;
    }
}
