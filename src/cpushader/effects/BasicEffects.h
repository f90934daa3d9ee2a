#pragma once

#include "cpushader/ShaderBuilder.h"

/// `passThrough`: the input unchanged, alpha included.
void BuildPassThrough(CKvShaderBuilder& b);
/// `gain`: the input times the parameter "gain", on all four components.
void BuildGain(CKvShaderBuilder& b);
