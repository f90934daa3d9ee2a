#pragma once

#include <memory>

#include "support/BundleBuilder.h"

class CKvFont;

/// DejaVu Sans opened from memory; null when the package is missing.
std::unique_ptr<CKvFont> DejaVuSans();
